{
  "format": "QUINTARO product level",
  "version": "2.20",
  "product": "Sample",
  "level": "1.0",
  "groups": [
    {
      "product": "Sample",
      "level": "1.0",
      "type": "GROUP",
      "name": "Calculator",
      "description": "xcalc driven by its keyboard",
      "attachFile": "",
      "dataLength": 4,
      "cases": [
        "Add on the keyboard",
        "Double it"
      ]
    },
    {
      "product": "Sample",
      "level": "1.0",
      "type": "GROUP",
      "name": "Editor",
      "description": "xedit: typing and saving a file",
      "attachFile": "",
      "dataLength": 4,
      "cases": [
        "Type and save",
        "Append and save"
      ]
    }
  ],
  "cases": [
    {
      "product": "Sample",
      "level": "1.0",
      "type": "CASE",
      "name": "Add on the keyboard",
      "description": "xcalc: 12+30= shows 42; the screen is compared in colour",
      "attachFile": "",
      "dataLength": 0,
      "confirmProgram": "",
      "confirmDll": "",
      "confirmFunction": "",
      "recorded": 0,
      "confirmFile1": "",
      "confirmFile2": "",
      "bitmapFile1": "ADD.BMP",
      "confirmStyle": 274,
      "bitmapStyle": 280
    },
    {
      "product": "Sample",
      "level": "1.0",
      "type": "CASE",
      "name": "Double it",
      "description": "xcalc: *2= shows 84; KLVUTILS UTL_OKAYEXIT confirms, the screen is compared in monochrome",
      "attachFile": "",
      "dataLength": 0,
      "confirmProgram": "",
      "confirmDll": "KLVUTILS",
      "confirmFunction": "UTL_OKAYEXIT",
      "recorded": 0,
      "confirmFile1": "",
      "confirmFile2": "",
      "bitmapFile1": "DOUBLE.BMP",
      "confirmStyle": 272,
      "bitmapStyle": 279
    },
    {
      "product": "Sample",
      "level": "1.0",
      "type": "CASE",
      "name": "Type and save",
      "description": "xedit: types a line and saves it; the file is compared with EXPECTED.TXT",
      "attachFile": "",
      "dataLength": 0,
      "confirmProgram": "",
      "confirmDll": "",
      "confirmFunction": "",
      "recorded": 0,
      "confirmFile1": "NOTES.TXT",
      "confirmFile2": "EXPECTED.TXT",
      "bitmapFile1": "",
      "confirmStyle": 273,
      "bitmapStyle": 281
    },
    {
      "product": "Sample",
      "level": "1.0",
      "type": "CASE",
      "name": "Append and save",
      "description": "xedit: appends a word and saves; the program CHKNOTES checks the file",
      "attachFile": "",
      "dataLength": 0,
      "confirmProgram": "CHKNOTES",
      "confirmDll": "",
      "confirmFunction": "",
      "recorded": 0,
      "confirmFile1": "",
      "confirmFile2": "",
      "bitmapFile1": "",
      "confirmStyle": 271,
      "bitmapStyle": 281
    }
  ]
}

{
  "format": "QUINTARO product level",
  "version": "2.20",
  "product": "Editor",
  "level": "2.1",
  "groups": [
    {
      "product": "Editor",
      "level": "2.1",
      "type": "GROUP",
      "name": "Smoke",
      "description": "a group",
      "attachFile": "",
      "dataLength": 4,
      "cases": [
        "Login",
        "Save \"as\"",
        "Login"
      ]
    },
    {
      "product": "Editor",
      "level": "2.1",
      "type": "GROUP",
      "name": "Printing",
      "description": "a group",
      "attachFile": "",
      "dataLength": 4,
      "cases": [
        "Print\\all",
        "Save \"as\""
      ]
    },
    {
      "product": "Editor",
      "level": "2.1",
      "type": "GROUP",
      "name": "Empty",
      "description": "a group",
      "attachFile": "",
      "dataLength": 4,
      "cases": []
    }
  ],
  "cases": [
    {
      "product": "Editor",
      "level": "2.1",
      "type": "CASE",
      "name": "Login",
      "description": "Logs in as a tester\twith a tab",
      "attachFile": "0.CSE",
      "dataLength": 0,
      "confirmProgram": "OKAYEXIT",
      "confirmDll": "KLVUTILS",
      "confirmFunction": "UTL_OKAYEXIT",
      "recorded": 1,
      "confirmFile1": "out.txt",
      "confirmFile2": "expected.txt",
      "bitmapFile1": "",
      "confirmStyle": 271,
      "bitmapStyle": 281
    },
    {
      "product": "Editor",
      "level": "2.1",
      "type": "CASE",
      "name": "Save \"as\"",
      "description": "",
      "attachFile": "1.CSE",
      "dataLength": 0,
      "confirmProgram": "OKAYEXIT",
      "confirmDll": "KLVUTILS",
      "confirmFunction": "UTL_OKAYEXIT",
      "recorded": 1,
      "confirmFile1": "out.txt",
      "confirmFile2": "expected.txt",
      "bitmapFile1": "0.BMP",
      "confirmStyle": 272,
      "bitmapStyle": 280
    },
    {
      "product": "Editor",
      "level": "2.1",
      "type": "CASE",
      "name": "Print\\all",
      "description": "",
      "attachFile": "2.CSE",
      "dataLength": 0,
      "confirmProgram": "OKAYEXIT",
      "confirmDll": "KLVUTILS",
      "confirmFunction": "UTL_OKAYEXIT",
      "recorded": 1,
      "confirmFile1": "out.txt",
      "confirmFile2": "expected.txt",
      "bitmapFile1": "",
      "confirmStyle": 273,
      "bitmapStyle": 281
    },
    {
      "product": "Editor",
      "level": "2.1",
      "type": "CASE",
      "name": "Quit",
      "description": "",
      "attachFile": "3.CSE",
      "dataLength": 0,
      "confirmProgram": "OKAYEXIT",
      "confirmDll": "KLVUTILS",
      "confirmFunction": "UTL_OKAYEXIT",
      "recorded": 0,
      "confirmFile1": "out.txt",
      "confirmFile2": "expected.txt",
      "bitmapFile1": "",
      "confirmStyle": 274,
      "bitmapStyle": 281
    }
  ]
}

# The source lists of the libraries, relative to the source root. The main build and the
# stand-alone fuzz build both take them from here, so the two never drift apart.
#
# Each library exports only its own headers (see ZelvarLibrary.cmake): the header beside each
# listed source, every header listed here, and every header of a folder the library owns whole
# (script/ and its subfolders for the core, cli/ for the command-line library). A header with no
# source of its own outside those folders is listed here.

# The core: the walk, the model, the writers and the patch code. QtCore only.
set(ZELVAR_CORE_SOURCES
    script/CommandBytes.cpp
    script/DatObject.cpp
    script/LocalizedScriptWriter.cpp
    script/TextPatch.cpp
    script/ReviewMarks.cpp
    script/TranslationDocument.cpp
    script/DatDump.cpp
    script/FileIO.cpp
    script/Messages.cpp
    script/Encodability.cpp
    script/BootText.cpp
    script/exchange/ExchangeRecords.cpp
    script/exchange/ExchangeFormat.cpp
    script/exchange/PoFormat.cpp
    script/exchange/CsvFormat.cpp
    script/exchange/TextEscapes.cpp
    script/exchange/TranslationMatch.cpp
    script/exchange/ExchangeImport.cpp
    script/exchange/Migration.cpp
    script/exchange/RecordAlignment.cpp
    script/OutputFormat.cpp
    script/Utf8Text.cpp
    script/SpeakerNameTable.cpp
    parser/ByteReader.cpp
    parser/ScriptLoader.cpp
    parser/CommandTable.cpp
    parser/ScriptInterpreter.cpp
    script/RecordSpeakers.cpp
    script/RecordStatus.cpp
    script/LocalizedTextOrder.cpp
    script/ThreadCodec.cpp
    script/GameProject.cpp
    project/GameScan.cpp project/GameScan.h
    project/GameSearch.cpp project/GameSearch.h
    project/GameBuild.cpp project/GameBuild.h
    project/GameExchange.cpp project/GameExchange.h
    project/GameReplace.cpp project/GameReplace.h
    script/TranslationMemory.cpp
    script/Tmx.cpp
    script/Glossary.cpp
    script/Tbx.cpp
    script/CharacterSubstitutes.cpp
    script/QualityChecks.cpp
    project/GameQuality.cpp project/GameQuality.h
    app/CyrillicToLatin.cpp
)
set(ZELVAR_CORE_HEADER_FOLDERS script)

# The windows: they keep the widgets and forward to the core.
set(ZELVAR_GUI_SOURCES
    app/MainWindow.cpp app/MainWindow.h
    app/CommandLineFile.cpp app/CommandLineFile.h
    app/AboutDialog.cpp app/AboutDialog.h
    app/FileDialogs.cpp app/FileDialogs.h
    app/Questions.cpp app/Questions.h
    app/RecordTextMapping.cpp app/RecordTextMapping.h
    app/RecoveryFiles.cpp app/RecoveryFiles.h
    app/WindowFiles.cpp app/WindowFiles.h
    app/WindowGeometry.cpp app/WindowGeometry.h
    app/MessageBox.cpp app/MessageBox.h
    app/OutputBox.h
    app/RecordsModel.cpp app/RecordsModel.h
    app/RecordsFilterProxy.cpp app/RecordsFilterProxy.h
    app/RecordSearch.cpp app/RecordSearch.h
    app/WorkspaceWindow.cpp app/WorkspaceWindow.h
    app/TranslationSpelling.cpp app/TranslationSpelling.h
    app/ToolWindow.cpp app/ToolWindow.h
    app/TranslationEditing.cpp app/TranslationEditing.h
    app/TranslationExchange.cpp app/TranslationExchange.h
    app/TranslatorWorkspace.cpp app/TranslatorWorkspace.h
    app/UserSettings.h
    app/GameWindows.cpp app/GameWindows.h
    app/GameMenu.cpp app/GameMenu.h
    app/MemoryPanel.cpp app/MemoryPanel.h
    app/ChecksWindow.cpp app/ChecksWindow.h
    app/QualityMenu.cpp app/QualityMenu.h
    app/RecentFileCodecs.cpp app/RecentFileCodecs.h
    resources/AboutPicture.cpp resources/AboutPicture.h
    parser/DatParser.cpp parser/DatParser.h
    parser/OutputView.cpp parser/OutputView.h
    bootbin/BootBinEditor.cpp bootbin/BootBinEditor.h
    sjis/ShiftJisCoder.cpp sjis/ShiftJisCoder.h
)
set(ZELVAR_GUI_FORMS
    forms/MainWindow.ui
    forms/DatParser.ui
    forms/BootBinEditor.ui
    forms/AboutDialog.ui
    forms/ShiftJisCoder.ui
)
set(ZELVAR_GUI_RESOURCES resources/resources.qrc)

# The command-line tool's pieces, in a library of their own so that the tests can reach the
# batch code without running the program.
set(ZELVAR_CLI_SOURCES
    cli/Batch.cpp cli/Batch.h
    cli/BootReplace.cpp cli/BootReplace.h
    cli/CommandLine.cpp cli/CommandLine.h
    cli/Commands.cpp cli/Commands.h
    cli/Console.cpp cli/Console.h
    cli/GameCommands.cpp cli/GameCommands.h
    cli/QualityCommand.cpp cli/QualityCommand.h
)
set(ZELVAR_CLI_HEADER_FOLDERS cli)

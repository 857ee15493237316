# The command line: the program's arguments into the setup record.
qwj_fuzz_target(NAME fuzz_command_line SOURCES core/FuzzCommandLine.cpp LIBS qwj_core)

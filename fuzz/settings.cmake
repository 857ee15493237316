# User settings: the lines of the unit's settings dump.
qwj_fuzz_target(NAME fuzz_settings SOURCES settings/FuzzSettings.cpp LIBS qwj_settings)

# Link layer: what the unit says about itself.
qwj_fuzz_target(NAME fuzz_build_strings SOURCES link/FuzzBuildStrings.cpp LIBS qwj_link
                DICT link/build_strings.dict)
qwj_fuzz_target(NAME fuzz_versions SOURCES link/FuzzVersions.cpp LIBS qwj_link
                DICT link/versions.dict)

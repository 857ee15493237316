# Image files named on the command line: Intel HEX, S-records, DSP word lists.
qwj_fuzz_target(NAME fuzz_hex SOURCES fuzz_hex.cpp LIBS qwj_image_readers DICT fuzz_hex.dict)
qwj_fuzz_target(NAME fuzz_srec SOURCES fuzz_srec.cpp LIBS qwj_image_readers DICT fuzz_srec.dict)
qwj_fuzz_target(NAME fuzz_dsp SOURCES fuzz_dsp.cpp LIBS qwj_image_readers)

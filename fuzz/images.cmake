# Image files named on the command line: Intel HEX, S-records, DSP word lists.
qwj_fuzz_target(NAME fuzz_hex SOURCES images/FuzzHex.cpp LIBS qwj_image_readers DICT images/hex.dict)
qwj_fuzz_target(NAME fuzz_srec SOURCES images/FuzzSrec.cpp LIBS qwj_image_readers DICT images/srec.dict)
qwj_fuzz_target(NAME fuzz_dsp SOURCES images/FuzzDsp.cpp LIBS qwj_image_readers)

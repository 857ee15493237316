# Upgrade engines: what the network module sends while it upgrades itself.
qwj_fuzz_target(NAME fuzz_velmo_status SOURCES engines/FuzzVelmoStatus.cpp LIBS qwj_velmo_status
                DICT engines/velmo_status.dict)

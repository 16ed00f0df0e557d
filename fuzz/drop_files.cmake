vl_fuzz_target(drop_files LIBS vl_platform)

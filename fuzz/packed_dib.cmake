vl_fuzz_target(packed_dib LIBS vl_platform)

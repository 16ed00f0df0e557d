vl_fuzz_target(GdiDib LIBS vl_platform)

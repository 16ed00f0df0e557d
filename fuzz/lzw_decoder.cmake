vl_fuzz_target(lzw_decoder LIBS vl_formats)

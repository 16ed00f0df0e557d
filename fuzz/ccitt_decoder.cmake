vl_fuzz_target(ccitt_decoder LIBS vl_formats)

vl_fuzz_target(poly_renderer LIBS vl_imaging)

vl_fuzz_target(pcd_reader LIBS vl_formats vl_app)

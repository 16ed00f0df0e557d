vl_fuzz_target(catalog_file LIBS vl_catalog)

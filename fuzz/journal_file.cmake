vl_fuzz_target(journal_file LIBS vl_imagedoc vl_operations vl_formats vl_app)

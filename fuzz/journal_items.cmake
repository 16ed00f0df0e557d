vl_fuzz_target(journal_items LIBS vl_operations vl_tools vl_imagedoc vl_formats vl_app)

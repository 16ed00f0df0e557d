vl_fuzz_target(date_text LIBS vl_services)

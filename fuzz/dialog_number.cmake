vl_fuzz_target(dialog_number LIBS vl_services)

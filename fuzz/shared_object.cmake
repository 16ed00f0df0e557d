vl_fuzz_target(shared_object LIBS vl_platform)

vl_fuzz_target(preferences_block LIBS vl_prefs)

vl_fuzz_target(hand_over LIBS vl_platform)

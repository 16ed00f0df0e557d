vl_fuzz_target(wave_reader LIBS vl_platform)

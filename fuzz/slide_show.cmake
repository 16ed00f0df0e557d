vl_fuzz_target(slide_show LIBS vl_slideshow)

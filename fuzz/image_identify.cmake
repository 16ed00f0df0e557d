vl_fuzz_target(image_identify LIBS vl_formats vl_app)

vl_fuzz_target(template_item LIBS vl_templates)

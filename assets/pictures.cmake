# The glyph sheets, interface pictures and name lists: further generator sources
# (target_sources(zarvo_make_data_set PRIVATE ...)) and their tests.

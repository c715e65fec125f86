# The ground, thing, scenery and wildlife models: further generator sources
# (target_sources(zarvo_make_data_set PRIVATE ...)) and their tests.

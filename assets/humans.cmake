# The composite human bodies with their face and hair pictures: further generator sources
# (target_sources(zarvo_make_data_set PRIVATE ...)) and their tests.

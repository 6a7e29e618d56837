PRAGMA user_version = 5;
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE ai_conversations (
    conversation_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    mode TEXT NOT NULL,
    title TEXT NOT NULL,
    start_date INTEGER NOT NULL,
    status INTEGER NOT NULL,
    user_id TEXT NOT NULL,
    summary TEXT,
    convo_meta TEXT NOT NULL,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE ai_messages_history (
    message_id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL,
    role TEXT NOT NULL,
    message TEXT NOT NULL,
    message_date INTEGER NOT NULL,
    FOREIGN KEY (conversation_id) REFERENCES ai_conversations(conversation_id) ON DELETE CASCADE
);
CREATE TABLE book_acts (
    act_id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    last_update INTEGER DEFAULT 0
);
CREATE TABLE book_act_summaries (
    act_sum_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    act_index INTEGER NOT NULL,
    summary TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE book_ai_guide_line (
    user_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    global_resume TEXT,
    themes TEXT,
    verbe_tense INTEGER,
    narrative_type INTEGER,
    langue INTEGER,
    dialogue_type INTEGER,
    tone TEXT,
    atmosphere TEXT,
    current_resume TEXT,
    last_update INTEGER DEFAULT 0,
    PRIMARY KEY (user_id, book_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE book_chapters (
    chapter_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    author_id TEXT NOT NULL,
    title TEXT NOT NULL,
    hashed_title TEXT,
    words_count INTEGER,
    chapter_order INTEGER,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
INSERT INTO book_chapters VALUES('a37ffac1-0d3b-43e8-b326-935cd3b4b7bb','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','54622d849c998bca626b561ade6fe69d:af4e2f0c2d43b0aecf8253d197bd9ee4','f4e015786a475113e51c20230fa42213f5ab200fb00c304746068b9cb1d19cb2',0,1,1798200700);
INSERT INTO book_chapters VALUES('c22bd0bb-01dd-483f-9258-b32bec9315ce','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','af39cc22d85042b2f0acd112114be6d3:11b392d35382f9fc72f3e6650d756050','2c958e46014b4d9b54d0fb52d98d4604d73a0c5d051b00d62a7d07d46abb923a',0,2,1798200700);
CREATE TABLE book_chapter_content (
    content_id TEXT PRIMARY KEY,
    chapter_id TEXT NOT NULL,
    author_id TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 2,
    content TEXT,
    words_count INTEGER NOT NULL,
    time_on_it INTEGER NOT NULL DEFAULT 0,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE
);
INSERT INTO book_chapter_content VALUES('f7e2661c-bd79-42d3-834d-dc40020f341f','a37ffac1-0d3b-43e8-b326-935cd3b4b7bb','6b9dc658-6668-4aec-a0b8-cf2189ef0db3',2,'35c9234e138ed4a7b6727d89855f53a2:551e6a7e9a9c102934b69fbbd94495b8b09433d0b262bc9936ac4d76dae6c5fb8f6820b7743324f07a2ac8663f495fe064ab61464c4679cdd9ef00ed6db0bfafc5cc6072249cbea4fb4aca5199ad2c3ddf15cd3f96543d28bdf7c710c45d2a5af456ada892d8bb4a9c23c5fb42c59da9ea5bd988583ec3f2cf5790d4430e944e2baf5a94af2826bbd25334f3c4a93bc04d6708ff7fb3f79fc9260fac6a1bb433',12,0,1798200700);
INSERT INTO book_chapter_content VALUES('e9aae38d-5818-41d3-a0f1-c11a4cf5c307','c22bd0bb-01dd-483f-9258-b32bec9315ce','6b9dc658-6668-4aec-a0b8-cf2189ef0db3',2,'653a3805eb89bb191ee6c4047d5247ea:7fd3c984e1854dd8a793003ef6db3e22a069af28e9a9f5af02451ca82c4bf06e28ecfe477258d2ec408e5dbc68f5ef9e0cae09740085756675e57da8841f82e2de4d23972a1d4c944697fc873ada0eed36084f967578180869c5c31447df59cec44db884bafcc865fc56ba1b33ac8ef304fdd076697a020b1271a5b92ffadf4bc17c9dcb486e1d60b9e72b2dc731ed8b6a3290075eb0f9e07abb9497ffb39d48',12,0,1798200700);
CREATE TABLE book_chapter_infos (
    chapter_info_id TEXT PRIMARY KEY,
    chapter_id TEXT,
    act_id INTEGER,
    incident_id TEXT,
    plot_point_id TEXT,
    book_id TEXT,
    author_id TEXT,
    summary TEXT,
    goal TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE,
    FOREIGN KEY (incident_id) REFERENCES book_incidents(incident_id) ON DELETE CASCADE,
    FOREIGN KEY (plot_point_id) REFERENCES book_plot_points(plot_point_id) ON DELETE CASCADE
);
CREATE TABLE book_characters (
    character_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    first_name TEXT NOT NULL,
    last_name TEXT,
    nickname TEXT,
    age TEXT,
    gender TEXT,
    species TEXT,
    nationality TEXT,
    status TEXT,
    category TEXT NOT NULL,
    title TEXT,
    image TEXT,
    role TEXT,
    biography TEXT,
    history TEXT,
    speech_pattern TEXT,
    catchphrase TEXT,
    residence TEXT,
    notes TEXT,
    color TEXT,
    series_character_id TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (series_character_id) REFERENCES series_characters(character_id) ON DELETE SET NULL
);
INSERT INTO book_characters VALUES('16f8c5ee-d9c8-4cc5-afaa-6256e2a4a218','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','c49333f388546b9343ce1092532431e0:6f7ac8f0919c424b9463c317f1ebdc15','5428efe297155c115d91d24a3251abcb:a680c07f360f6cc7eb5c164e6081f63b','63f38cb1b9f05a7d99e9318ef839b976:7b0c3b5a101d0e2ff79e1fe703823751',NULL,'207c3fb88f0b897757199313bc4466fc:b93e336045e3ac4e0604ff2f98960374','3753574566fd8e96482335dd7d46ece9:6fd91f09cd062aa70e1eca1f2720292d','850615646bb1cbd8f1ba1a0f4707200f:bda06889bab881c562ae5b8aba837076','e452ab363728e2b6d71c6b7dcf833deb:991d461921352a1a1af1da9b71fbf92f','5c9bdaf337d51be76b5ffeb212a68b0c:37e72949d8c5aca3d0f1920e9cca7649','c88c6f7ba46068c0a6f4c844e1abea18:79d3946bd59bd801499fe80eb7685be6','ac85fd829ddc6eabdbef3f0aea4c95fc:4331d53a5370bfef143744cb4698677d','9c81cd925f3cc9f7898beb4023be42db:9be85f86c95c5dde96b7f3be4316d4f0','8a2ea7032d92dfba3a56f64d490f18dc:e4f9d8fc747527d524e4796669835d84','0eb7de250832ae8413643f2714475c53:64b45ee6bda73c8b59a4eb180dd1e8f4','962c97b1cf62f3b8c5b89d9fffcd830d:ec3b8b0fec69179b93e4ec2de93eb043','36b0954c207eae84e178ea9c805d7367:39a8902cca233a10bf5919e256c4c2c5','b3103fb9444d9e3815e69c0bc301cf5b:f6da75c39a0545425a60dcd851a1681b','5eb4d7322643df42cc5143f0d403eb56:cd64dc867924b4aa63722bae1853633e','925ec14642763042a6279da01835e06e:f9990a8fd3783c5106decf944184a2b0',NULL,1798200700);
INSERT INTO book_characters VALUES('a82e5720-3222-45a4-b424-829aeceeee16','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','353177553a80334f624cb0f304d7b6c4:d9be2b418b2b99ba13334008dd5dcb5f','41f147a032dd6d1b860096caa0dae8ed:660f56aa1ae7d602a2d5a9a9a7ff6144','b95d1da74dd90d7bcd1c42b47d5612ca:b82c562a6ad56b02f69145f199d78ea0',NULL,'3a585f3d7211364c2294e5ee57464e7e:803fc02de3be7d12ac8a911205926ae7','6e6705ccac70c298719d9f9309514d8f:d131eb9b72497ca388d5066088bcad10','55573e780f677698d1137d73d8986bff:719d15ccdb4a48f8d425428df3dd41ca','83a4bdda763aa77ef644cc42961de2e5:87c3ff8d1dc905379e6eafff3778203a','33a3283022841a4d8c50529baf8d0cac:54a9b22927c488f4593ee6f779336689','40131000b61259ce93e955689f74e143:bc8201f7a0fce70c3aa0dc3f47e5b483','b66a7a157d4c318301985dc44569d25c:1ba39359a7d14050163191c4d4056262','3d65b2673360910cee6ae920fe8df4ee:7ea9b6957f388e5868ed268cbca36be5','88faa08c87967b9cd2de762fc5b43227:5c0c5d7c78daa86c2d60b6827ef54b7a','2e27f3627ce6145e3b5d00cccf5bafda:a8dbf62a67e2a73e95deef3ab4ee07ea','8410eb4e2a3d07a0c762e5f291bbdfff:1d63115d1cf80055eda383c6683b87c7','adf98a86b3b036e0384024d26be87bc5:e361fb39867dab58e5044bb87888e066','bb9f2df3a1bea72c997580b08b43f38f:a58f84f65f843f5b078c258aae8d0ebf','6efa245dff7c360b48249085e622bf7d:dc3f4b5dde86124213852d387360def0','e113b79b2e10fef933b70467b0d515bf:05b217e5e0db946f57e4bc97732b1459',NULL,1798200700);
CREATE TABLE book_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES book_characters(character_id) ON DELETE CASCADE
);
INSERT INTO book_characters_attributes VALUES('68e04d81-bbba-456c-9593-7f993d0ff586','16f8c5ee-d9c8-4cc5-afaa-6256e2a4a218','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','db448a0d84604950b91f31461f7c8e0e:f2fadcb13b7429a43ddf8bc78c9744b9','0b9c067ce4677e222245a1d531904396:c97d05860a6c6678ae51f29d482358ed',1798200700);
INSERT INTO book_characters_attributes VALUES('577d8ddd-c3a3-42ce-b81f-47658bd8b1e2','16f8c5ee-d9c8-4cc5-afaa-6256e2a4a218','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','efe905a42c5c4c1b8346164842c8566f:565110e237c9b532ed4f9d774caec137','5ad0e04d1af44e7674de101f1c6e25fd:32b68f5fcd4a49d98eb5e540ec1e4ea0',1798200700);
INSERT INTO book_characters_attributes VALUES('db043b5d-b914-445d-adad-148b8d1bc4ad','a82e5720-3222-45a4-b424-829aeceeee16','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','fd6f27d864d0e03899f77eb0438a6d05:198ab9e0289e420f438ac44e4882dad1','4ba3c6845ac95e03059653b013ff1005:08923bcd81cd5d023a6588ec552724ef',1798200700);
INSERT INTO book_characters_attributes VALUES('c4ed6679-cb9b-4c23-b2e9-e9e1ba144b98','a82e5720-3222-45a4-b424-829aeceeee16','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','8b197092c32ab86629d421498921caa7:d64ddc55bd239031e3a33ba1f6afd831','f58522ea4e442a3ebfcd8c12054285ee:d755bd95938fc444c9f6799833818f5a',1798200700);
CREATE TABLE book_characters_relations (
    rel_id INTEGER PRIMARY KEY,
    character_id INTEGER NOT NULL,
    char_name TEXT NOT NULL,
    type TEXT NOT NULL,
    description TEXT NOT NULL,
    history TEXT NOT NULL,
    last_update INTEGER DEFAULT 0
);
CREATE TABLE book_guide_line (
    user_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    tone TEXT,
    atmosphere TEXT,
    writing_style TEXT,
    themes TEXT,
    symbolism TEXT,
    motifs TEXT,
    narrative_voice TEXT,
    pacing TEXT,
    intended_audience TEXT,
    key_messages TEXT,
    last_update INTEGER DEFAULT 0,
    PRIMARY KEY (user_id, book_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE book_incidents (
    incident_id TEXT PRIMARY KEY,
    author_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    title TEXT NOT NULL,
    hashed_title TEXT NOT NULL,
    summary TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE book_issues (
    issue_id TEXT PRIMARY KEY,
    author_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    name TEXT NOT NULL,
    hashed_issue_name TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE book_location (
    loc_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    loc_name TEXT NOT NULL,
    loc_original_name TEXT NOT NULL,
    series_location_id TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (series_location_id) REFERENCES series_locations(loc_id) ON DELETE SET NULL
);
INSERT INTO book_location VALUES('e15e8ab3-91e9-4a48-88b1-afd6ed003197','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','bd1bd885e25080c2303f54d590ed2f43:b9100154ec49de9251f00768270847bd','f56206ec0f42e0474400bc38e96d4d0afb5a41fd462de98ef4ba4475445b02c8',NULL,1798200700);
CREATE TABLE book_plot_points (
    plot_point_id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    hashed_title TEXT NOT NULL,
    summary TEXT,
    linked_incident_id TEXT,
    author_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE book_world (
    world_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    hashed_name TEXT NOT NULL,
    author_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    history TEXT,
    politics TEXT,
    economy TEXT,
    religion TEXT,
    languages TEXT,
    series_world_id TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (series_world_id) REFERENCES series_worlds(world_id) ON DELETE SET NULL
);
CREATE TABLE book_world_elements (
    element_id TEXT PRIMARY KEY,
    world_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    element_type INTEGER NOT NULL,
    name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (world_id) REFERENCES book_world(world_id) ON DELETE CASCADE
);
CREATE TABLE zorv_books (
    book_id TEXT PRIMARY KEY,
    author_id TEXT NOT NULL,
    title TEXT NOT NULL,
    hashed_title TEXT NOT NULL,
    sub_title TEXT,
    hashed_sub_title TEXT,
    summary TEXT,
    serie_id INTEGER,
    desired_release_date TEXT,
    desired_word_count INTEGER,
    words_count INTEGER,
    cover_image TEXT,
    last_update INTEGER DEFAULT 0
);
INSERT INTO zorv_books VALUES('7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','a6db2149e5440b6f74882996bf41a08f:1827b775b192f2a279e64938609cb081','7e88335d439855700b24b6479bf7e87c4eede7af653acbf1216a20812f8b2618','f511299861115e6f2aa8e930ae26dc82:2abacf55863f0aaba43c59a950ad1952','4eaae75f1df2f52bda44f6b18a400542d51c81bd7c00b0e720be5dc2c997575d','868ebbd68eee642a822e7ed8be3c5d03:b4f4d449ca95494850b843bc382ced90',0,NULL,0,NULL,NULL,1798200700);
CREATE TABLE zorv_book_series (
    serie_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    author_id INTEGER NOT NULL
);
CREATE TABLE zorv_editor (
    user_id TEXT,
    type TEXT NOT NULL,
    text_size INTEGER NOT NULL,
    text_intent INTEGER NOT NULL,
    interline TEXT NOT NULL,
    paper_width INTEGER NOT NULL,
    theme TEXT NOT NULL,
    focus INTEGER NOT NULL
);
CREATE TABLE zorv_users (
    user_id TEXT PRIMARY KEY,
    username TEXT NOT NULL,
    email TEXT NOT NULL,
    origin_email TEXT NOT NULL,
    origin_username TEXT NOT NULL,
    author_name TEXT,
    origin_author_name TEXT,
    social_id TEXT,
    user_group INTEGER NOT NULL DEFAULT 4,
    password TEXT
);
INSERT INTO zorv_users VALUES('6b9dc658-6668-4aec-a0b8-cf2189ef0db3','6a7dd359ec866060b957f1507f1bcd43:5075fc9d5337bc809913989552a0836d','7cb43acbd96b986ba722852b0ce56746:eb726298c6a10cfa280d08c5f82236f9b935a428a83f4629e54516e75e26cef7','d7c783769768ab17e733057379fdb7b3a69c5dbbd2b45e37427b132877af0664','a4d451ec23463726f72c43d64c710968f6b602cd653b4de8adee1b556240a829',NULL,NULL,NULL,4,NULL);
CREATE TABLE location_element (
    element_id TEXT PRIMARY KEY,
    location TEXT NOT NULL,
    user_id TEXT NOT NULL,
    element_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    element_description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (location) REFERENCES book_location(loc_id) ON DELETE CASCADE
);
INSERT INTO location_element VALUES('e91e4352-0b2e-4d5a-baad-c0113999d2e2','e15e8ab3-91e9-4a48-88b1-afd6ed003197','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','a53a8179d40752bb6caed768a586fd02:db0738f720ad8cd98276586603e5ed9d','6866ccfe953708a0c86c3b3d16beab2118d8b980d3a7ad365380d612eaa34a89','',1798200700);
CREATE TABLE location_sub_element (
    sub_element_id TEXT PRIMARY KEY,
    element_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    sub_elem_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    sub_elem_description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (element_id) REFERENCES location_element(element_id) ON DELETE CASCADE
);
INSERT INTO location_sub_element VALUES('d97af3ce-7fbe-48f9-bd43-87b02ce5874b','e91e4352-0b2e-4d5a-baad-c0113999d2e2','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','011e7c3c8f94556b54d58cad83c0891b:e00c61337a10743a77f7c773fd3cb555','3dc227e6179334c3874ab1f17f4ac2688bb8f1d8c0bbc5b153693c8278e6a7b6','',1798200700);
CREATE TABLE user_keys (
    user_id TEXT NOT NULL,
    brand TEXT NOT NULL,
    key TEXT NOT NULL,
    actif INTEGER NOT NULL DEFAULT 1,
    FOREIGN KEY (user_id) REFERENCES zorv_users(user_id) ON DELETE CASCADE
);
CREATE TABLE user_last_chapter (
    user_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    chapter_id TEXT NOT NULL,
    version INTEGER NOT NULL,
    PRIMARY KEY (user_id, book_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE
);
CREATE TABLE book_tools (
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    characters_enabled INTEGER NOT NULL DEFAULT 0,
    worlds_enabled INTEGER NOT NULL DEFAULT 0,
    locations_enabled INTEGER NOT NULL DEFAULT 0,
    spells_enabled INTEGER NOT NULL DEFAULT 0,
    notes_enabled INTEGER NOT NULL DEFAULT 0,
    last_update INTEGER DEFAULT 0,
    UNIQUE (book_id, user_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE book_spell_tags (
    tag_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    name_hash TEXT NOT NULL,
    color TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
CREATE TABLE book_spells (
    spell_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    name_hash TEXT NOT NULL,
    description TEXT,
    appearance TEXT,
    tags TEXT,
    power_level TEXT,
    components TEXT,
    limitations TEXT,
    notes TEXT,
    series_spell_id TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (series_spell_id) REFERENCES series_spells(spell_id) ON DELETE SET NULL
);
CREATE TABLE note_tags (
    tag_id TEXT PRIMARY KEY,
    owner_type TEXT NOT NULL,
    owner_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    name_hash TEXT NOT NULL,
    color TEXT,
    last_update INTEGER DEFAULT 0
);
CREATE TABLE notes (
    note_id TEXT PRIMARY KEY,
    owner_type TEXT NOT NULL,
    owner_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    title TEXT NOT NULL,
    title_hash TEXT NOT NULL,
    content TEXT,
    tags TEXT,
    last_update INTEGER DEFAULT 0
);
INSERT INTO notes VALUES('9641ee06-8273-4537-8c1c-5213c83f49d8','book','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','0c36d8cdc95914fe55bf76f85db06849:3ee639657baa0e3f1249a315de05431c','811604bd40ba6788e1d5618e52ed5babac3df35a4715e275c72420b87b2f1c2d','26564aac6060a13ca0f3ed0a0ae31bca:8c1ff4c20f96410252c96a76c04b4509','b666937cfe3ab6dd207c043835ba25c6:4ad741b4c0cc4d5dc52ba28871a355c2',1798200700);
INSERT INTO notes VALUES('29e1b4c1-83a4-42c8-9ed3-759f54d44fc5','series','f54338dd-1a17-47a6-b628-734ca50af7ca','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','84980c9296abc848c2f2d53de3e61db2:aa0161df1747e75e5f422078d224d4e6','0080c69578cb2fc5eacbb5df4277dd304d47e45669f8d5ac7d00ae79f9614e34','6e46629ba7d1cf85de694111b67d34ff:becbf607c79e512fe11e6ecf587c9f37','66a23133d092ee9e36f23338e56c3b50:dc286163c0e686931ed424e59886e64d',1798200700);
CREATE TABLE book_series (
    series_id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    hashed_name TEXT NOT NULL,
    description TEXT,
    cover_image TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (user_id) REFERENCES zorv_users(user_id) ON DELETE CASCADE
);
INSERT INTO book_series VALUES('f54338dd-1a17-47a6-b628-734ca50af7ca','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','9c2115a5015a33cde0e5c9cc5ca712f9:159faafd56f2780567ce1c7d50cb4f8519ba5c3c624cb5f152fe01d76d0b39a5','d17fdf0708131b7f209ea99d618166e1df52bdb8431baf967c6e08777c7bdbb8','aee603ef5eb910b2b01a49c018db6d25:c0bc64d7d438c7aa5855cce51b461b5b',NULL,1798200700);
CREATE TABLE series_books (
    series_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    book_order INTEGER NOT NULL DEFAULT 1,
    last_update INTEGER DEFAULT 0,
    PRIMARY KEY (series_id, book_id),
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
INSERT INTO series_books VALUES('f54338dd-1a17-47a6-b628-734ca50af7ca','7398a271-5fa4-45fa-9c86-a88fd255a356',1,1798200700);
CREATE TABLE series_characters (
    character_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    first_name TEXT NOT NULL,
    last_name TEXT,
    nickname TEXT,
    age TEXT,
    gender TEXT,
    species TEXT,
    nationality TEXT,
    status TEXT,
    category TEXT NOT NULL,
    title TEXT,
    image TEXT,
    role TEXT,
    biography TEXT,
    history TEXT,
    speech_pattern TEXT,
    catchphrase TEXT,
    residence TEXT,
    notes TEXT,
    color TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
);
CREATE TABLE series_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES series_characters(character_id) ON DELETE CASCADE
);
CREATE TABLE series_worlds (
    world_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    hashed_name TEXT NOT NULL,
    history TEXT,
    politics TEXT,
    economy TEXT,
    religion TEXT,
    languages TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
);
CREATE TABLE series_world_elements (
    element_id TEXT PRIMARY KEY,
    world_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    element_type INTEGER NOT NULL,
    name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (world_id) REFERENCES series_worlds(world_id) ON DELETE CASCADE
);
CREATE TABLE series_locations (
    loc_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    loc_name TEXT NOT NULL,
    loc_original_name TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
);
CREATE TABLE series_location_elements (
    element_id TEXT PRIMARY KEY,
    location_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    element_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    element_description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (location_id) REFERENCES series_locations(loc_id) ON DELETE CASCADE
);
CREATE TABLE series_location_sub_elements (
    sub_element_id TEXT PRIMARY KEY,
    element_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    sub_elem_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    sub_elem_description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (element_id) REFERENCES series_location_elements(element_id) ON DELETE CASCADE
);
CREATE TABLE series_spells (
    spell_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    name_hash TEXT NOT NULL,
    description TEXT,
    appearance TEXT,
    tags TEXT,
    power_level TEXT,
    components TEXT,
    limitations TEXT,
    notes TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
);
CREATE TABLE series_spell_tags (
    tag_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    hashed_name TEXT NOT NULL,
    color TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
);
CREATE TABLE removed_items (
    removal_id TEXT PRIMARY KEY,
    table_name TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    book_id TEXT,
    user_id TEXT NOT NULL,
    deleted_at INTEGER NOT NULL,
    removed_time INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_note_tags_owner ON note_tags(owner_type, owner_id);
CREATE INDEX idx_note_tags_user ON note_tags(user_id);
CREATE INDEX idx_notes_owner ON notes(owner_type, owner_id);
CREATE INDEX idx_notes_user ON notes(user_id);
CREATE INDEX idx_ai_conversations_book ON ai_conversations(book_id);
CREATE INDEX idx_ai_conversations_user ON ai_conversations(user_id);
CREATE INDEX idx_ai_messages_conversation ON ai_messages_history(conversation_id);
CREATE INDEX idx_chapters_book ON book_chapters(book_id);
CREATE INDEX idx_chapter_content_chapter ON book_chapter_content(chapter_id);
CREATE INDEX idx_characters_book ON book_characters(book_id);
CREATE INDEX idx_character_attrs_character ON book_characters_attributes(character_id);
CREATE INDEX idx_world_book ON book_world(book_id);
CREATE INDEX idx_world_elements_world ON book_world_elements(world_id);
CREATE INDEX idx_book_tools_book ON book_tools(book_id);
CREATE INDEX idx_book_tools_user ON book_tools(user_id);
CREATE INDEX idx_spell_tags_book ON book_spell_tags(book_id);
CREATE INDEX idx_spell_tags_user ON book_spell_tags(user_id);
CREATE INDEX idx_spells_book ON book_spells(book_id);
CREATE INDEX idx_spells_user ON book_spells(user_id);
CREATE INDEX idx_book_series_user ON book_series(user_id);
CREATE INDEX idx_series_books_book ON series_books(book_id);
CREATE INDEX idx_series_characters_series ON series_characters(series_id);
CREATE INDEX idx_series_characters_user ON series_characters(user_id);
CREATE INDEX idx_series_char_attrs_character ON series_characters_attributes(character_id);
CREATE INDEX idx_series_char_attrs_user ON series_characters_attributes(user_id);
CREATE INDEX idx_series_worlds_series ON series_worlds(series_id);
CREATE INDEX idx_series_worlds_user ON series_worlds(user_id);
CREATE INDEX idx_series_world_elements_world ON series_world_elements(world_id);
CREATE INDEX idx_series_world_elements_user ON series_world_elements(user_id);
CREATE INDEX idx_series_locations_series ON series_locations(series_id);
CREATE INDEX idx_series_locations_user ON series_locations(user_id);
CREATE INDEX idx_series_loc_elements_location ON series_location_elements(location_id);
CREATE INDEX idx_series_loc_elements_user ON series_location_elements(user_id);
CREATE INDEX idx_series_loc_sub_elements_element ON series_location_sub_elements(element_id);
CREATE INDEX idx_series_loc_sub_elements_user ON series_location_sub_elements(user_id);
CREATE INDEX idx_series_spells_series ON series_spells(series_id);
CREATE INDEX idx_series_spells_user ON series_spells(user_id);
CREATE INDEX idx_series_spell_tags_series ON series_spell_tags(series_id);
CREATE INDEX idx_series_spell_tags_user ON series_spell_tags(user_id);
CREATE INDEX idx_removed_items_user ON removed_items(user_id);
CREATE INDEX idx_removed_items_book ON removed_items(book_id);
CREATE INDEX idx_removed_items_deleted_at ON removed_items(deleted_at);
CREATE UNIQUE INDEX idx_removed_items_entity ON removed_items(table_name, entity_id);
COMMIT;

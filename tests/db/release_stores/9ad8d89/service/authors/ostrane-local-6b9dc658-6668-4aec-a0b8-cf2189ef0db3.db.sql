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
INSERT INTO book_chapters VALUES('a37ffac1-0d3b-43e8-b326-935cd3b4b7bb','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','2876c359763554bd3f15e2be6e8fd199:7d8213aefc0a643c43db6ae48c9c9d2d','f4e015786a475113e51c20230fa42213f5ab200fb00c304746068b9cb1d19cb2',0,1,1798200700);
INSERT INTO book_chapters VALUES('c22bd0bb-01dd-483f-9258-b32bec9315ce','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','a991c123bd0fff17697ac9338eec0a05:e93037506c1fe82314c7d2f18ff9efa7','2c958e46014b4d9b54d0fb52d98d4604d73a0c5d051b00d62a7d07d46abb923a',0,2,1798200700);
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
INSERT INTO book_chapter_content VALUES('f7e2661c-bd79-42d3-834d-dc40020f341f','a37ffac1-0d3b-43e8-b326-935cd3b4b7bb','6b9dc658-6668-4aec-a0b8-cf2189ef0db3',2,'58f673c53848adba1b77a150195ab9ae:f9bfdba9acc370bdb3c1565c81dee50e96b36430837a14fc1425ad8219c584a34791f64fe2b7ba842a052f818def7f6c3324d3c3550a08c14c9455928db1595402b79a52e543e116857f75b91d240607b30e245a7ced911c5a5da6932943ba778119cc7abd7ef38b5564e12ba78c86f3707b20d276b982b314a7b65cade6c1698462b6cce7dedea143839b21654b5a844abe7de745c272a03665ae0bc2f6aadb',12,0,1798200700);
INSERT INTO book_chapter_content VALUES('e9aae38d-5818-41d3-a0f1-c11a4cf5c307','c22bd0bb-01dd-483f-9258-b32bec9315ce','6b9dc658-6668-4aec-a0b8-cf2189ef0db3',2,'2468135b1b01833e8b055fd33789de15:522a6614cf3bc5cdba0194bb03adbfbc29fbcba0189eb67c06a0b7fa2b5460541470c11daa61960d63a1853bea6d36755098fd16bd7357e62a6e62213ce62ece97dc8dcf9bc8220f8b2c46ca1e8b07a0c40eb98f18e1b2f98a5c198f7a76702508266706e496d47ae3827304ab33ce34bb0cf49a27c06238d9f21509738610be3c54a6b25497e2766ab12f80aa1c50c14cfd7922a13c3eaa02c3407826d3fc35',12,0,1798200700);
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
INSERT INTO book_characters VALUES('16f8c5ee-d9c8-4cc5-afaa-6256e2a4a218','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','7d59dcaf4aecb119799091e2dd15ca48:8fb72b5cac494a6e0fc863bfef2c4493','725cdac1558d7f983d0cdd0f32f7937c:10020805337fde4127488c7b60e072e8','08362c555552eab1f7afebcbdfafaae8:f86f04a25265cef02e6db8699aa1a00c',NULL,'64f2f3aedfd80f77be10cd5dbf59bcd9:0cdd89a9bf0acb26684f4e43c9f89ca6','2acdb2cd564ade17b5087e89249a262f:3ca0870eac3f5f4b937f794930eebb5d','6eaa567285ec122376dbff57336c1d08:2f49c5f602f7548639da484aa8568225','1729edc54b97f9e669f051885ba0068e:9ba9ac339e89fb412b183b53a2d6b164','2f7e6a84992db6870b5529a497c79d45:0792eacbca8406280ada606ba2f018de','8a1b985d832358de93ac9015cc7524f0:8aa10c55123c283a09f17283384e48c5','3d5103b0ed4bc686fb0d0abe6c7811f4:26f9dba222480bd141d95649ff52e06d','9587c31916bd04ccd0a47206ae6e0fc4:8de50066a58140c7cfd0f7621e4d14c9','21f8a8ff267ada2765d44886cae7e9f5:026d3aac5032fe934fb2d0b8737935c3','d22fe6a5b94ed6b9a59e374120f89714:02d86e41f7fee105992441676271ebe0','56e14295686af4e535948c7cafad1cae:e6cbc5e264a4670b0863ec9e3cba4ff4','59eeda048c7edb11abde95166878eb69:40ecea825639b502f9a673b71b82bc06','ddb9d75a121e6991f1363b508b43beb9:c2a32396c99f7d1bd48894da47d654f5','a01825cea3712d7ff4b385b40108db85:6abeaa5796f0ddccadfd00c5c3c32ed8','078c26d2db176cf2ef90a0e0755d1304:3281285be830fcbc34c35089732df4a5',NULL,1798200700);
INSERT INTO book_characters VALUES('a82e5720-3222-45a4-b424-829aeceeee16','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','5747a18b888866373187d9932bccf4da:edfccad4217dcf3cf822fb7fa9193c23','d890bed0ba2e8b90f101404f6871a871:855ee715d930f25902c4c3873573af80','fc4ac30b5dd3709a03f400cce01ab308:fec147c7d3f79048bfe279c9c6ec46e8',NULL,'3700d4e8938512c751078a2f6ac0db34:1776abd82f44e62c4c86eb59eca2f795','76d2d3522a1d3462639f7e4155297054:b746d6e6222ddbb63b702fcf268de1cd','b22c1a9fa58d36e183e101f8c60da5fa:2e890a93a91d1c8f2b0ddbec563afa6c','c487d5e7d2a229c68d92589688bae646:2b48a79a0be0ef916c770f12e361f7fd','7f9f28bd75a1e51ca3e4d1b4c54451e5:6ca70da9a0663135c920e6ca8d13aeb5','0b9a4b46acfdcc6d6df254c07f4255dd:c1184d3376f64747d5453a0d7c9df211','196b9ba17cf9b018a29ff022cbdfc657:1f4388eb6f50329a8c7927a69a1aed98','55213de1396eb868b1d5928aa00151ae:680c0a91e1bb4008e1cfab7c3e46ccb2','9e34d48feed1e1a4cc78040772c55d8c:810c8614981dfad19fb0178c0d87a0f7','784351143f464d655732e76712f05441:44979b8379023d6f4ba2023b57676c2e','7bcbf5ce5ef21f09cf045368d237a312:2fc58cf227452e15c414fdd431cf56c7','d02b58c1906b42a1c6b5555cbb16d309:fcb2d5ac8fa3bbf3add7c972b091ea17','06269ad1a48bf44f887020817d816403:a1222cfe2fb429ff517c42fc6dca404c','37629943eb31f10f50cdc624eb332da8:e2495776a11cb8fc346f029f3fb4cee9','c5be99e73216f0943bf568a24fbdd12a:d8cdac523f159cbf2628d675556bdd49',NULL,1798200700);
CREATE TABLE book_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES book_characters(character_id) ON DELETE CASCADE
);
INSERT INTO book_characters_attributes VALUES('68e04d81-bbba-456c-9593-7f993d0ff586','16f8c5ee-d9c8-4cc5-afaa-6256e2a4a218','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','7c73d6468b6aa5ad42b821d2cf74c314:a54aa6bc8f219bd3dad68ea1511de274','f0da4e846a8c937b61f9c5ecd8ce9b7f:fbdfa270c9c8071febb4a81504a9ddc1',1798200700);
INSERT INTO book_characters_attributes VALUES('577d8ddd-c3a3-42ce-b81f-47658bd8b1e2','16f8c5ee-d9c8-4cc5-afaa-6256e2a4a218','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','5b579932741e7c55a41d982c0b5ff516:054ca97357d2f2d2792738b8546163fe','eaf3d39e8cf0e036d2ece8653bb3f14c:6edcc03e70150258faf487eaaa8cac95',1798200700);
INSERT INTO book_characters_attributes VALUES('db043b5d-b914-445d-adad-148b8d1bc4ad','a82e5720-3222-45a4-b424-829aeceeee16','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','000b0ad08557c668bad107eb3399517a:c71f8c34d8ab369433ef0f5dafbfc5af','b65dcfd9031668f467de7a449aa65464:4f7e0c31987983a9e983ad990033a645',1798200700);
INSERT INTO book_characters_attributes VALUES('c4ed6679-cb9b-4c23-b2e9-e9e1ba144b98','a82e5720-3222-45a4-b424-829aeceeee16','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','0594127aff53dd03a4428b84fee2e05c:df6edb3ecf88b3ca46de25f39b706a72','82ea1415d51f9753480d70cf1b74d4b7:54422ae81731a1b869e73984dfafad47',1798200700);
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
INSERT INTO book_location VALUES('e15e8ab3-91e9-4a48-88b1-afd6ed003197','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','dc28f521fe9ec5fa34e6796e0628affb:08e5ee04cdaf203e62c75c295e56653e','f56206ec0f42e0474400bc38e96d4d0afb5a41fd462de98ef4ba4475445b02c8',NULL,1798200700);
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
INSERT INTO zorv_books VALUES('7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','7a524abea2b7feb2165a6c9601ca2181:d9e46d9c7e898267acf903dd2f03b3f0','7e88335d439855700b24b6479bf7e87c4eede7af653acbf1216a20812f8b2618','4305d51ff53b54b1ac5f06de388e2d2e:9782f85823fefc017d0959b7a87c096b','4eaae75f1df2f52bda44f6b18a400542d51c81bd7c00b0e720be5dc2c997575d','1681869d7b9378f82db4cdadf0d57760:ddbdfcfb28faca77d7e5812b54585d7a',0,NULL,0,NULL,NULL,1798200700);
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
INSERT INTO zorv_users VALUES('6b9dc658-6668-4aec-a0b8-cf2189ef0db3','b7abec0e7baefe2f091a80339446af5d:9eb1b2df106138d6a014fc2aa8bf0f35','9425455d5ffbc6d408811d3829813378:a7781bff407cf53a06f5f7d8527b9b64d5812765f143b15f40413b6e1a0026c5','d7c783769768ab17e733057379fdb7b3a69c5dbbd2b45e37427b132877af0664','a4d451ec23463726f72c43d64c710968f6b602cd653b4de8adee1b556240a829',NULL,NULL,NULL,4,NULL);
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
INSERT INTO location_element VALUES('e91e4352-0b2e-4d5a-baad-c0113999d2e2','e15e8ab3-91e9-4a48-88b1-afd6ed003197','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','94736dbc5b4ca6dd58f4f0daaec110f7:797a04a5b588f7118f9c84ba2a243d18','6866ccfe953708a0c86c3b3d16beab2118d8b980d3a7ad365380d612eaa34a89',NULL,1798200700);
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
INSERT INTO location_sub_element VALUES('d97af3ce-7fbe-48f9-bd43-87b02ce5874b','e91e4352-0b2e-4d5a-baad-c0113999d2e2','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','6532e83bbf7b96ef792dab5458123169:33498ecf694e56f870a45d6ef5a27f75','3dc227e6179334c3874ab1f17f4ac2688bb8f1d8c0bbc5b153693c8278e6a7b6',NULL,1798200700);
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
INSERT INTO notes VALUES('9641ee06-8273-4537-8c1c-5213c83f49d8','book','7398a271-5fa4-45fa-9c86-a88fd255a356','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','709f9c3f983eaa146b4f2952792e9c22:87e402ff6063619919893738a5c095e7','811604bd40ba6788e1d5618e52ed5babac3df35a4715e275c72420b87b2f1c2d','74c5e16fa0a0a4aad99407fd283fad4c:82614a88d35873b852c7be8a55f24608','48e6e9e37c8f930cada34698ff0976cb:26d734a8db36056abd4c1453436efca5',1798200700);
INSERT INTO notes VALUES('29e1b4c1-83a4-42c8-9ed3-759f54d44fc5','series','f54338dd-1a17-47a6-b628-734ca50af7ca','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','229676f470d2cb2413df21230798e011:c7328295764398958c833d8cd7e9ab80','0080c69578cb2fc5eacbb5df4277dd304d47e45669f8d5ac7d00ae79f9614e34','22981b3e5d375067588b9b4ee7a7bc15:552cd2925a6f29709b13215c7370991c','52dbe37bb1d5196e5ff8e207dea530d6:2927d19b6541f3dd3411e4c84d237408',1798200700);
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
INSERT INTO book_series VALUES('f54338dd-1a17-47a6-b628-734ca50af7ca','6b9dc658-6668-4aec-a0b8-cf2189ef0db3','72f7f1fea980c0faf77d437af45d3026:5b8800e7ccb8139b92f6446b3b9f6d16765bbb67ee3ee02a510c108ffe8ea046','d17fdf0708131b7f209ea99d618166e1df52bdb8431baf967c6e08777c7bdbb8','98af6a843776c7397b2f0c3c7e5107a8:a70b6d452afe1852118178fc40fa4e60',NULL,1798200700);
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

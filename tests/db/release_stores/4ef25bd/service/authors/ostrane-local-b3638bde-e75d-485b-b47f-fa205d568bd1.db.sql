PRAGMA user_version = 6;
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
INSERT INTO book_chapters VALUES('c2c37b6a-4959-440f-a67e-8b74a1c2f53a','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','c3da24cea0eb257c9760b678df706cb3:ecc9e985831ad07d8dc7204af9bb9f38','f4e015786a475113e51c20230fa42213f5ab200fb00c304746068b9cb1d19cb2',0,1,1798201232);
INSERT INTO book_chapters VALUES('14df38a4-7b3a-4846-bf6b-beff6372ccff','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','4e200796c364742a087f6651166f6dbb:95c8444eca9ef9850df370363f04ba29','2c958e46014b4d9b54d0fb52d98d4604d73a0c5d051b00d62a7d07d46abb923a',0,2,1798201232);
CREATE TABLE book_chapter_content (
    content_id TEXT PRIMARY KEY,
    chapter_id TEXT NOT NULL,
    author_id TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 2,
    content TEXT,
    words_count INTEGER NOT NULL,
    time_on_it INTEGER NOT NULL DEFAULT 0,
    last_update INTEGER DEFAULT 0,
    sync_base TEXT DEFAULT NULL,
    FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE
);
INSERT INTO book_chapter_content VALUES('377a41bc-08d6-4d1e-a984-984acacf0925','c2c37b6a-4959-440f-a67e-8b74a1c2f53a','b3638bde-e75d-485b-b47f-fa205d568bd1',2,'8e66ab3d034b61b50ef421238af0143f:2da0d9fdea3b851b76cfe1a5e904fa45c093a3c46997c6bbcefb57bbca1df8965e6b379356557111e1a8ffd525e693cb2c154b1258a19f066bddc8fe73ab859913a3636e992cba29c51f5db2cc6a847fab7e722c8631ee3f897e87419ac7414f50b5761e013ed69a9b7231a31d7d4c7a6063a7dec9f447ce33f2a2da164b331c5cf51043839f0b788a715786a5f16105aeb2a08ee0e6e7c486e0182363160e66',12,0,1798201232,'98da013c418d70e8');
INSERT INTO book_chapter_content VALUES('1a4db0b6-2369-4eeb-a023-e3e88704326e','14df38a4-7b3a-4846-bf6b-beff6372ccff','b3638bde-e75d-485b-b47f-fa205d568bd1',2,'69fdead76dc9036107ad5708bf504033:cd1f355431c86f61d9fb05da28ca6d4c634d02420c6ba2a9293aedc4edb84c6c1400289e28a3513caa01e5a2e7616490e24883af65610b8fa34a6bd4a7c20842cf2750973ea644a8c9571e47f56651ce6d89904018b040bb62107b2ed8e154b713c1c6d921bbba0e17cae770ff0bb20a5a1be6a50d867dab65513d5adc75d85cca414141e6f5dff6d76cbe4b3886eff615b411fecfdbd9c78fe2ce82a1b25940',12,0,1798201232,'32252a3aba18867a');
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
INSERT INTO book_characters VALUES('8dbe61a8-9aaa-4de4-88bf-6df450cd4a82','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','5bdb202cac4aa56b74f4b902b5d101ca:e30ace5dcef5a9f49b28f7001d22a557','d652f4a10487a5837ad99f54b212bc8e:e20616dcb52bba44b8f6eb51dd1c64c1','c2d0ef7f4f0bdd5659d29bc41a39c4b2:8055eb921874a779648be3f45ab782b3',NULL,'927538fbefce415bcd18a58c56434ce2:06a42191bc9089d5983756c0297302d6','e9679137452b4919b5adb69b8b6b657b:64ed9bb2eb819c8649940f687a2d257b','70ffdf14fa7bd656fa176c0122806716:1d35315db41c91757ab74dcc91e49302','88f1a996b2138cd2a7c46d30a22331ce:d79347ddda7e22d50b7b4c3a5387b6e1','f3c1b670698e37644d59b267d68388b4:7be298ecc275b3f2f174918eb4645d8f','7557868c270a8e02203d9a0cc129d8d8:aa1927a6a78b715e1906d1d99b6dfaba','b25a985bfa699f60cd858a9a0b8cab77:b22c1e6e8b5737dff6ddb04ae0780088','85ff26e0f09fa826b42470135c0de04b:da106312ffeeeb7cb7019a3ac6df8a1e','91df72798610220fdaa9bba1ce58df3c:fe4b5629e07d012771e82762f7723af3','1e8c42f1b6d59b9e729e07b56e2fff88:0fa56c1f649ee35c4e49618671a0263d','b3179cc92ac5b6317e927c30ed195ae7:42cd7bd505967630d56b88076d50c0cf','c82a2dd393f3648844795b831b77d2ae:db7502664fb335fe7575e28d11eb5154','366b4b9d5016982a384e732f94227a75:36c3fc22b32575f2354f21d5831a1cd4','66fd0fa8148cd8d41adf327f5218fa14:f60d3e1da248f6417395cca9d20f08f4','faa2dd2e6c1e9f5f6bc4c9b63fe219df:2505bbe255206de032b0942ad2b6067e',NULL,1798201232);
INSERT INTO book_characters VALUES('b3fec5ef-6345-471f-b638-c6362c701211','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','99ba7e0461b0357e900996709f5d0c59:19df4dbb5fd6af08433cb922de3e3d41','fc20bfc6c164a884ae5c627baa457f30:e0e3315635b3ceda545a5d048fe26592','a85f61e936de37d9da4aca18e94209ed:0c512a6b8e52c5d9ffd784773ccc8d40',NULL,'b3fcd4ecea39ee133f0608c356adf889:f741432bfc8c3c774b51b4a13f7329ba','b07fabf1c7ed7751eaadb43fc78ca668:1806eec81795ed12012129acd8e06ec1','a97cb248afbcc3edb0f38d2926aed8bc:2c64a8f5c0b0ddc193f912f47998d506','976c3c7b0a4a3e85e14cf9b7798c43b2:1c5f3f65f12f67c4f993c8a989f87d47','cbc3b041d2e8b8c33277c8b7c5371a0b:3440015c17a177a999a4597191117d31','172a0b6ad2fefd558d8a44b0cb449be5:42b86616f423824fb66500c0a43b46f4','e9e9b3b7003477f2bda69081a021f975:11cd7f798e95d9740898937d6debdeb6','eb95ee157b664ea1ed37d23d46e6a9c0:a415d27e779ad5a4c3bd32c1bff9019d','3d394c40eca6dc25f104858c523d87c3:93dfe436bb29a766f11e296cbedaa6e0','89e8beac64c6d7fa4ac19e96da837157:da60b8a84888d3720d358afc4e9c5863','8e934fa9546ebe77446a1340cb4e8df7:5bd3f6eadfe43fd2a87d084686ede7ed','0b4c08fb80705ba24ca6c3802bf3207d:92d07d15ba5c2c7e0fde032afd5ff201','8e8f6544996aff9b1b40224052cfc97f:b576519ce12e7686498b7cb6d8ef4b6c','6a00170433cacaa7c2fed9b7fc3e741b:4b769638d09b146ba611303b31284222','186f1848dbdb8ea2285ab8124dd6583e:7cbb0a025941897d8fc6e466e1f0796a',NULL,1798201232);
CREATE TABLE book_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES book_characters(character_id) ON DELETE CASCADE
);
INSERT INTO book_characters_attributes VALUES('331512a7-2326-4e1a-8b3e-f39b30bd149c','8dbe61a8-9aaa-4de4-88bf-6df450cd4a82','b3638bde-e75d-485b-b47f-fa205d568bd1','a10b0722eaecaf503cb2664ff74a9ca8:56e79d495286d8798abd7406b28d5d51','5c60911ea8ad0800a26f4b75d8df4d3e:76bf4a271cda08629e23a2104f3b8990',1798201232);
INSERT INTO book_characters_attributes VALUES('1c4a8096-b146-4681-a981-235f455c4ec7','8dbe61a8-9aaa-4de4-88bf-6df450cd4a82','b3638bde-e75d-485b-b47f-fa205d568bd1','9486e8eb6a1fb8d3dc26209cdb2ced77:6d627f3b29ea07cf675ec8e2e7e0ea0e','4f898f0f868b30d36ecc68ef3587aa40:85a36217df378b451a3af89ba511789e',1798201232);
INSERT INTO book_characters_attributes VALUES('dcfcafe0-3c58-4dbf-8292-efe2fa741577','b3fec5ef-6345-471f-b638-c6362c701211','b3638bde-e75d-485b-b47f-fa205d568bd1','8fde72300c42c63579ca8f3a9d9042f3:5d5642bef948353ff34ec455c753493a','5291fdde462ab26280543d4344654d2b:e814ce8161a96f53a92df5b2c5553635',1798201232);
INSERT INTO book_characters_attributes VALUES('c0204805-bfd3-42dd-ab2e-8879cbda9fd2','b3fec5ef-6345-471f-b638-c6362c701211','b3638bde-e75d-485b-b47f-fa205d568bd1','af1fb945b8f57b8bbde96c5f355702ed:760c46c63e5669b7f93e57bae754d87a','2cfd4c2cd803f685d91ac08794a0e6c4:1f8477b976929f3917b93c2c4eb3dc6f',1798201232);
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
INSERT INTO book_location VALUES('9422cfe9-0c0e-40a6-b571-dec11c52fb97','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','7321d50583d35c383b4a81d196053f16:a336ca9af9c80a440eb9fbe39388ab00','f56206ec0f42e0474400bc38e96d4d0afb5a41fd462de98ef4ba4475445b02c8',NULL,1798201232);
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
INSERT INTO zorv_books VALUES('f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','b60e0880764b2ed69dcb118f03a77bf2:72182fe8a2cb7991e337c221474f09c5','7e88335d439855700b24b6479bf7e87c4eede7af653acbf1216a20812f8b2618','8086f3f816143f8a093e142a4dd65215:6b9188687af45884c6ea3d6fde171b8b','4eaae75f1df2f52bda44f6b18a400542d51c81bd7c00b0e720be5dc2c997575d','80b5ced332f18c47da5feeaa9c9b9ac5:5db8b3fb19a060b941e3d9957b910b02',0,NULL,0,NULL,NULL,1798201232);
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
INSERT INTO zorv_users VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','23f1665b80af5d1c7bb23c4c733f6f99:1c130f89a122abe781baeb3dd1ff7e4f','8f5e6061a4fd3fe38149f19024931f6f:84316a24fc7a7117b82087d38bed1f7641d1acdc4117d002f5a46ee0a1e1f2d4','d7c783769768ab17e733057379fdb7b3a69c5dbbd2b45e37427b132877af0664','a4d451ec23463726f72c43d64c710968f6b602cd653b4de8adee1b556240a829',NULL,NULL,NULL,4,NULL);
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
INSERT INTO location_element VALUES('a0525a78-6ee6-4b5a-b14d-2b368a915600','9422cfe9-0c0e-40a6-b571-dec11c52fb97','b3638bde-e75d-485b-b47f-fa205d568bd1','f9f41b9a09cabdc4e1759fefe8ea7ee4:c833ec8e9aa3365ed07aa9beec5de463','6866ccfe953708a0c86c3b3d16beab2118d8b980d3a7ad365380d612eaa34a89',NULL,1798201232);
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
INSERT INTO location_sub_element VALUES('42ec66d1-4669-407a-9c7d-8ad50f7a747b','a0525a78-6ee6-4b5a-b14d-2b368a915600','b3638bde-e75d-485b-b47f-fa205d568bd1','2808c96c8be762e0c0c8d82fd2979c79:ebd32817a4675404eeb0bdd3c851afec','3dc227e6179334c3874ab1f17f4ac2688bb8f1d8c0bbc5b153693c8278e6a7b6',NULL,1798201232);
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
    last_update INTEGER DEFAULT 0,
    sync_base TEXT DEFAULT NULL
);
INSERT INTO notes VALUES('1b8ec7fc-adcc-4df4-97a5-1e9f8a63732e','book','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','2c1cde6364a420ec19d3ba74f8ea4ac4:55546d82710492e7508527685df78f54','811604bd40ba6788e1d5618e52ed5babac3df35a4715e275c72420b87b2f1c2d','d3605a21829537dc24b351488e330d9e:bc3232227300fe65449ebe718e65dcaa','afeb428a0231a6c31f01ecd1fa560d9b:4c0145eb1eb3b9d0d05f20bf0fd0f521',1798201232,'5498e380911a7565');
INSERT INTO notes VALUES('fb8b1c5b-d873-4170-842f-afd6112a0ddd','series','ad7a00a0-d914-4fd4-a53e-a5b4902a4452','b3638bde-e75d-485b-b47f-fa205d568bd1','1adadf277b4363a1952d8f3f909a95a3:f3bab17999966b81e3a6a84f79572bfb','0080c69578cb2fc5eacbb5df4277dd304d47e45669f8d5ac7d00ae79f9614e34','90be2df5d44c5c33c4c5df7582e4c9aa:fe563b56b3701e339327432043c180a3','45409c0ed2c68c75cb9e49517041701f:af833f15d13afc4feef4752be7c70434',1798201232,'dc96746e9e35715b');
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
INSERT INTO book_series VALUES('ad7a00a0-d914-4fd4-a53e-a5b4902a4452','b3638bde-e75d-485b-b47f-fa205d568bd1','aab888068451e0a8ead75fb4abfa7e60:5d13f6a084e81f4ef87c91a049b103b65d2704b14468054bbfe640a33022ad71','d17fdf0708131b7f209ea99d618166e1df52bdb8431baf967c6e08777c7bdbb8','199ed6af74b6a0b376edefff7c2ac88a:2cad3d3d3e4df2cb469dea4e27a894a5',NULL,1798201232);
CREATE TABLE series_books (
    series_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    book_order INTEGER NOT NULL DEFAULT 1,
    last_update INTEGER DEFAULT 0,
    PRIMARY KEY (series_id, book_id),
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
INSERT INTO series_books VALUES('ad7a00a0-d914-4fd4-a53e-a5b4902a4452','f04cb331-8eb3-443d-a168-cce043d4edab',1,1798201232);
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
    removed_time INTEGER NOT NULL DEFAULT 0,
    seen_at INTEGER DEFAULT NULL
);
CREATE TABLE book_chapter_drafts (
    author_id TEXT NOT NULL,
    chapter_id TEXT NOT NULL,
    version INTEGER NOT NULL,
    content TEXT NOT NULL,
    last_update INTEGER NOT NULL,
    typed_on TEXT DEFAULT NULL,
    PRIMARY KEY (author_id, chapter_id, version)
);
CREATE TABLE sync_row_bases (
    user_id TEXT NOT NULL,
    row_id TEXT NOT NULL,
    base TEXT NOT NULL,
    base_time INTEGER DEFAULT NULL,
    PRIMARY KEY (user_id, row_id)
);
CREATE TABLE sync_state (user_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (user_id, key));
INSERT INTO sync_state VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','service_generation','c19c8c77-c715-47a9-8fe6-ce65f58f5f71');
INSERT INTO sync_state VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','service_cursor','1798201232');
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
CREATE INDEX idx_locations_book ON book_location(book_id);
CREATE INDEX idx_location_elements_location ON location_element(location);
CREATE INDEX idx_location_sub_elements_element ON location_sub_element(element_id);
CREATE INDEX idx_incidents_book ON book_incidents(book_id);
CREATE INDEX idx_plot_points_book ON book_plot_points(book_id);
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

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
INSERT INTO book_chapters VALUES('c2c37b6a-4959-440f-a67e-8b74a1c2f53a','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','94569f37a704a605e300c14b8705e160:bc6bace9bccc93be9da06f9cf2ddd083','f4e015786a475113e51c20230fa42213f5ab200fb00c304746068b9cb1d19cb2',0,1,1798201232);
INSERT INTO book_chapters VALUES('14df38a4-7b3a-4846-bf6b-beff6372ccff','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','5125ccc1670325fe0403c8e8cb88565d:f6a3697eca29ec2a75208561f54865e7','2c958e46014b4d9b54d0fb52d98d4604d73a0c5d051b00d62a7d07d46abb923a',0,2,1798201232);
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
INSERT INTO book_chapter_content VALUES('377a41bc-08d6-4d1e-a984-984acacf0925','c2c37b6a-4959-440f-a67e-8b74a1c2f53a','b3638bde-e75d-485b-b47f-fa205d568bd1',2,'7a8aa5ef5d753d487c150fd7feec2328:745dc67f3b1b8989cfc75294e5025cb65c88a281551ca6ed1374d7574a6969ee3f69e6faa325e68c63faff2b8ff18696a8075c5596e366eb2b125693e75a551ed6779a1f5055028ff781645988477a780b0ae91f08acf625407a1495626f465ab8fa0a9e735854f9d9d3ec1da4808f50168fc8a8e6468e51937fda851bb6c8dd597c4d9a97b13ef3da6c8d03888a2fd38b3b76bc3754cb6269a7de6d115807d2',12,0,1798201232,'98da013c418d70e8');
INSERT INTO book_chapter_content VALUES('1a4db0b6-2369-4eeb-a023-e3e88704326e','14df38a4-7b3a-4846-bf6b-beff6372ccff','b3638bde-e75d-485b-b47f-fa205d568bd1',2,'4b3dd831742e17900f1f282817acaa59:f99fb0078c5b7b273f51ab9479058437230142304c1ab2c2dfeee663998376bb6061dbd5b487cbaceebf42f4a266cd0c19a02fe40a36d100df8d9d32cdbee808c167ce360b1c0fc6007d7f69bb631fab7921fcf112842973643c502714ac1deca63ce4cbdad689a190c27b516d435681fff43be5c14362400739132a826adcd8a058d2506308c4e8cf62389a3ec0f7786307f8b3ce80d7ecfa8f035819cef18c',12,0,1798201232,'32252a3aba18867a');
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
INSERT INTO book_characters VALUES('8dbe61a8-9aaa-4de4-88bf-6df450cd4a82','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','365f8f4b993926afef574abbc8c84721:3e5cb35fc3ddf8a1821d4f0ea3133aba','2379fc2b38a12f9501ceec6aadd24dfb:abf63dff1d24c3ba6a7fef60dedb6f3c','59d58372bfe8789f7769a6b1b28d7fd5:aa7411a5996c38b88e3f7130b9beb140',NULL,'e24294f294ad87b94f946210fc92f574:793e927d4f30f577585bfc47d1e5317e','bff8612cd905ed12a905add0f27e4b07:008054496bf9adb83d2a61ecd05829d6','57b2be6dad3a596ab7d4d80fe4b8ea60:497f50c338e234ec47d9aa0d4adff021','d309c1b2666443643cdcc2aafdabf62f:4538bb0e979c41b53c1a0277e8ca9a04','cefa6444fee50599fb5a495aa8827c3b:8b69e483c9b9a6933a923b7cc08edfda','a0201255aecaddf05057a2e592547665:5caaf6ecb6abcf87d90c4dfa7859df55','6fcec67440fcd6cc11f30aa02876bbcc:64553cc053870464b2be443d7bd3c548','fcaa32faefa230d4090d08b7571a9c05:49f56f7ba0419203e512ab120205ea20','50fa57d4411cd9a8a1818647d14bd436:fa2507cb716cdc4def63b04c56ec61fe','f1f0d357fd64545b3106e8955fb568dc:94847a97e6821af711bb262883c62a4f','3fb79825995e41171949b328ea072191:de662a6a9819721ddcbe238e9d32f1f9','11b7af7c4131df2bf6b5a078ea44ae6b:70ded10102f0c49de13c8ad30190631a','6b41a393877a47de3ddd3f574daa7978:b86d7cc8ae728f11d8be63360def7412','da376b8d1d6a5e123e582bd8a196df22:f05532b8dbfc047875e1128a6f62716d','2246f9851a5bc4a12b7726670ad0682d:1785fb561972a410e6a2f4e2dbd9c1e7',NULL,1798201232);
INSERT INTO book_characters VALUES('b3fec5ef-6345-471f-b638-c6362c701211','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','6795ffe477562539456b1f0d0c71694c:dd2a6e8881dc3dbd8d6fb8615b9a985b','580191151afdd3c299b611f0dabe86f1:dec15b8f2abb6a885e75bb678487c757','8b8db98dfb8da9efce614d292d3880e7:449f1e69d5104739f6f83113563fdbbd',NULL,'5af94cc3c8d3850e5a2b0905c11d7d58:3bd4d44b95518d2cf75064f4fc338122','f7c1c0cd46a2ce1e92fcf7f4effd8178:c558ba366c0eb9b448d665775f70b9a0','9b453c955b522867f665d1cb43dca5e7:c8296de50ded4d7ad2cfa7169757f3f0','e9978f76919c07aab48fee72ecb9b142:5770607a57b7e8721c264a04d0366a16','33935cf6facf1fea75686612b557117e:1e65c4f2b22b7c3538d942e9b8a056ab','9d5046f19746f6cdc9feef09d8ff1b2f:ef910c02fe46aca55575e502c6019501','e4c95fcb0dbd4d233e73c83ae2e26939:b32b857aa7c4bdab49fb7d63a6136c18','fb2af900c4420c2fcdedced1357170df:637793ca4b20f0208bdc05ad9165fbdd','e448987826f576bb22771388bc73e65b:7242a8fda6fed48c6399c901cd36ce5d','d7381df914e96a0c6d0973f8bf4fb3d5:a3bd1d8630a4fb45c85038e15c20c447','31c72b330d79c2981b6763585a88d41e:308b17b70c01152b08ebf598700c89a5','5bf4ac0638008823ad3f8886fd43d54f:a460f4257b2ae3855ab27495253c64dc','7a1c3492dd97349fb3ebf70b28e6509e:945dedd2bf3bf57438331777f165dd38','667e329177fdc77cfcb14841942baab5:ab0fe8cb6a099a5b099ae7f616c57801','177f6889ae0fd07ed6efc70a419929c8:8d915ecbcdd18e422e92a512e5b9e125',NULL,1798201232);
CREATE TABLE book_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES book_characters(character_id) ON DELETE CASCADE
);
INSERT INTO book_characters_attributes VALUES('331512a7-2326-4e1a-8b3e-f39b30bd149c','8dbe61a8-9aaa-4de4-88bf-6df450cd4a82','b3638bde-e75d-485b-b47f-fa205d568bd1','2422b7853ae29efee43c658acc275e37:9a1ddb115cd9da3166755f1e9f9bc791','6e7392401e09ce35ef92eeac22e19c63:d05abdbef4f242751472f626d75e05e9',1798201232);
INSERT INTO book_characters_attributes VALUES('1c4a8096-b146-4681-a981-235f455c4ec7','8dbe61a8-9aaa-4de4-88bf-6df450cd4a82','b3638bde-e75d-485b-b47f-fa205d568bd1','79540dd223f78e99864dd6f7f469c5e8:2f99f05ccf4f76f7108b49a516d2321f','3d5b995de5648ef9b4313908e3582cc3:05f4c785f26c073925e5bfe073945774',1798201232);
INSERT INTO book_characters_attributes VALUES('dcfcafe0-3c58-4dbf-8292-efe2fa741577','b3fec5ef-6345-471f-b638-c6362c701211','b3638bde-e75d-485b-b47f-fa205d568bd1','894b0a95b3129d18bdd253ab6ecd92c6:7a1a308e09e988ffe7ed991571fa8a2c','c302b3939f070795b5614625df7fdff1:0eed6b85c20c3692796cd7864a889234',1798201232);
INSERT INTO book_characters_attributes VALUES('c0204805-bfd3-42dd-ab2e-8879cbda9fd2','b3fec5ef-6345-471f-b638-c6362c701211','b3638bde-e75d-485b-b47f-fa205d568bd1','2ee307b030db9f1d3bc21997099d7034:5e362b086c5c1944f794dcc34bf46c4c','c6fb268f580543be0c73b5ec2d00724e:56a6d76eaf81fb09cb69a6033e1785ff',1798201232);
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
INSERT INTO book_location VALUES('9422cfe9-0c0e-40a6-b571-dec11c52fb97','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','f210c761fd543a592749c071187af67b:ddd9dd8b718c341b72f2c54c055a73b4','f56206ec0f42e0474400bc38e96d4d0afb5a41fd462de98ef4ba4475445b02c8',NULL,1798201232);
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
INSERT INTO zorv_books VALUES('f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','93aac6894fefc1e1f694b56989280b29:0abef62c1ed588ffacdd388055ccc9aa','7e88335d439855700b24b6479bf7e87c4eede7af653acbf1216a20812f8b2618','18b232202aef1308418a29f417cc9509:5f10e6e035fc7c208cc2c4e8ca31ced7','4eaae75f1df2f52bda44f6b18a400542d51c81bd7c00b0e720be5dc2c997575d','921648e4055b372f8b1a95b1c9abc507:ef24de103f315cc601a7296fcde02252',0,NULL,0,NULL,NULL,1798201232);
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
INSERT INTO zorv_users VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','a311d7ef9f14b586264975f24aca8617:c1d030d28018b6261098df2ab6f56f16','91fb887ad6284f7951f32ba7342a7c96:fc985fbd9870da33bdd330f833a450f12875596ea6c9440eea1a4a54a27488c1','d7c783769768ab17e733057379fdb7b3a69c5dbbd2b45e37427b132877af0664','a4d451ec23463726f72c43d64c710968f6b602cd653b4de8adee1b556240a829',NULL,NULL,NULL,4,NULL);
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
INSERT INTO location_element VALUES('a0525a78-6ee6-4b5a-b14d-2b368a915600','9422cfe9-0c0e-40a6-b571-dec11c52fb97','b3638bde-e75d-485b-b47f-fa205d568bd1','2f20ed3338ff0a867f3b18851f714a79:67508e27a49c1d1dee1b36a5deedc76d','6866ccfe953708a0c86c3b3d16beab2118d8b980d3a7ad365380d612eaa34a89','',1798201232);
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
INSERT INTO location_sub_element VALUES('42ec66d1-4669-407a-9c7d-8ad50f7a747b','a0525a78-6ee6-4b5a-b14d-2b368a915600','b3638bde-e75d-485b-b47f-fa205d568bd1','aa599669b54763fd3df8f553e8d447a5:e210bc7a30b9ab19b76984275d017715','3dc227e6179334c3874ab1f17f4ac2688bb8f1d8c0bbc5b153693c8278e6a7b6','',1798201232);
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
INSERT INTO notes VALUES('1b8ec7fc-adcc-4df4-97a5-1e9f8a63732e','book','f04cb331-8eb3-443d-a168-cce043d4edab','b3638bde-e75d-485b-b47f-fa205d568bd1','f41eaaa543b71525ca8b2a6ea8134eb7:4f2479abceacd7d9eec104ac677392b4','811604bd40ba6788e1d5618e52ed5babac3df35a4715e275c72420b87b2f1c2d','ff856875d10614aac67875524681a21e:74fb3b3bbc170c7a9d015060eaf5d08a','df1dcb422f955d9fdb09b6535cfec136:05d7fba5204edf687aee8d310e4df04d',1798201232,'5498e380911a7565');
INSERT INTO notes VALUES('fb8b1c5b-d873-4170-842f-afd6112a0ddd','series','ad7a00a0-d914-4fd4-a53e-a5b4902a4452','b3638bde-e75d-485b-b47f-fa205d568bd1','617f77d3475727e7b17cd790e0e9b080:9c7ad613f31fb64100c36a21494b23c1','0080c69578cb2fc5eacbb5df4277dd304d47e45669f8d5ac7d00ae79f9614e34','a1310386846a287264c7cd2864284803:77a3c81485ea112f226a3ac43d71dc05','b8007f4bb0ec741e121c8ff5e634f0a8:57f428491bf6b8e074f000290672fa28',1798201232,'dc96746e9e35715b');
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
INSERT INTO book_series VALUES('ad7a00a0-d914-4fd4-a53e-a5b4902a4452','b3638bde-e75d-485b-b47f-fa205d568bd1','be7bd3969ccf41cebb54b51f7fb98352:da70f6bcea48bd6c59d956c820f4d1b3f19aa6caa92cb90d33fb756a9edd2f5c','d17fdf0708131b7f209ea99d618166e1df52bdb8431baf967c6e08777c7bdbb8','ac8b8c3e99dfd04668ab7185c97acb8e:107b02e87b5591cc8558cc62376b0667',NULL,1798201232);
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
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','1c4a8096-b146-4681-a981-235f455c4ec7','94c7265fbd164fb239b4799b28feefcb:1606463708ed64242f2d5e7c909093daf8783e634532716092fd4357ac313f6ad2c5dd01beffa2082aabe9e40cee6993719f36ad0db6d3445d81e47709c333867cc821196336436b81d292a7d7053758a40dc02e00c5a5399a78a60cf42572e0c5bbba8fe7fadcc347c318330ea718d6c79d54fe2c92be7c01d1bd471396837c54e989c624fcc94a207c43d6c9e9dbd11abef47d6d9c85d51b78ebda9d5526d1d5821782ff3626f1455677dd1dd156ba4ac0262f1a95801af432b9e17f164659a4e7a93d4cd321ed3ed19d3e63ee7776ae5f011735a993c7a969e277ff4b331046cf846cd70dda0b5597d2200bec9e33',1798201232);
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','331512a7-2326-4e1a-8b3e-f39b30bd149c','75463cbb36442c9bd3e97db5cbf36d9d:989c4f6480458b38c6f726556d5c16515020b37852fc97711cd024746d8c12cebad5ff82f0ef639cf1e46ab91c9d1ebdec2517be235f59758a92f0d8ce26216123872824dd824e77be0fd6aef20a862b1ee0f84845e7cb27f9443484c55f582902e186b5d5d6a9cbcb37c6bbfb378b0f4005d9e425d6f4e6a12c1caaa60468df557fca2a40718caaf5b732a692311f144ba5c4fe3f8ff657632b52081314eec6748c37e019b6c502afcd179ef54e9be8fa1c9b9af368bb5564d2b605a6715f751ffa66faa15def463c44e2f3f0fc5bff89331986a6dae98422116b85c60a4974851a2e30fedf3aa2b7b351eff079639c',1798201232);
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','42ec66d1-4669-407a-9c7d-8ad50f7a747b','ca82fe1fe32a6025ff6204f3fb6f52a2:91a9858bb775ef4954a5fe1705b25f9281c9a07ecc1818adbfc6c17c04642bc393440fec0c26ce147b82fe1f6ac74f82c0c563286159fec91c0c7976c33ce3958ae03e124bedaf85a17b11cac5efc5200fe84257f6d43332e66b2b60c703f01f0457f4c6bb7b2ecc8765e930588705d7a5ef096330822b88be9c62e1e36d491dbef408283335612913bc4a5de75be76337f9cd9f7b828c1c045d3e93256851acd710b39f3b8f43db2f507a531b76af38aae6581a70ba40af805d3286bc86990aac08f4d1d9ffe8347f8edf3064ff75b5aa19673242a7266ec16b12e9840caeaf29fbc49c29f4d74150ef31ffa79e4f337485f36ecf03916216f43e45bf25c9e87bdb0cb9d943ccb4947db82aa5bdd11fba53a8849e53784bdc9fa54bd362b1720fb7e78452682c40ce0cd06e35bea8d53ba740f398db9b6afc03d5aa7ba14a97e991047d486adb0aae9d803b8d4c2bbe',1798201232);
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','8dbe61a8-9aaa-4de4-88bf-6df450cd4a82','f72ecb175c8346d33eb4af6052a0cae7:2c39b8077d5e7004e013cac3b59f25b674385de9e1cee0af15a62ddb06b97978eb72ad52fa7a8fda386b1de6f3845fe703724db4b83c970b225136bebdb4a1bc020257a3dfad16c3da164fc4a1a49dbc432908316d249c1f690170668d80c3e0c7264d13c43516aef7aedb01abefe4036b49ea0c54933d971089f46982ae7306bc2a450947137bca85bb7488f72b9ff8a771d981324eae3ba2c9a41d99ffb46936fed1719144ac792dcaeb2515d287a88a487db5200c2b0db0d6a4fcf1712d71528ac15901c6f6e043d761f78ed50c3effb99d74bc3a070421b9290ead7e9f3ca961245f772d162ec97787d320c3b41aab33501816ebff728770f8621eb745fa90998348d2bf6280e5bd2adbed869097c9f9ca33740f502ba22042ee5b7211e8319303fd8bb689ab918c4b4de1022b71392d33a195c8550e1807d834f0fa4fb832f0d07114ba5add94f966748d481b047767d99c74521152a7e116bf2e16810aa43105392341c5b7184515cd782906ec1d4a1d87590ec2aa516192e238cadf957adf02826e34eacdcc7c6c6cbb9710afdd527754a95254df6d57fb5998140611fed96accde1ef297f0f1d725b8f45900374aeefa9edbe2ac560787d207e4df29',1798201232);
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','9422cfe9-0c0e-40a6-b571-dec11c52fb97','0ced51f6089163b85402f563e88e963f:c0571c585d63e6128a9bdade5bca0e3024ce7a41775744be93f23afa976aed50eeae0ac20f044577e4b5eb281cd01ff0f6612b3a072833bf52401d5d36828d25da754d437f8067396537f3409b3599167f42685a2c5d96ffa3a881d3c288e6b80a891e1d854bb8d6748758e148700dc35b866eb2a37a60ecdc3f88043f499fb937ca8938c5d5639fc30d310035d1d7d98f51c0a45580f20d6ef81a86936f14c3fafc9993a0a75d721ddad0f6f89abe49b716b999d87f876bf59bfec045e13450925fa024c84f0642e92c19b79d3513e840400527358f6de44ad745278db57ad9ec28d6763caed273a6cd6a12040f8e394ce84ec03dd8438274713ca145bd662566d7eb5e113521c9b46f0f82583b2fdc54ffc212adfd70be20e6f69627c8afa2',1798201232);
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','a0525a78-6ee6-4b5a-b14d-2b368a915600','e851354d9c12bda10d4905e2d2c04002:810c4a13484ab5c462a5e1a02ec6fa509114b866c41ec129e97dfbffb4ef5b555070c8ad0a18e049f2768310f10d5c68f32f1af6176a8a1b7e924cdfe9c396427f600833473d82df570cdaeed471ec87acda682b0df94bbe063c07c39f4b60a6f9c4b70f7b751747e38cefe651ff957a10b976e8ee464381a1fd0d5dff7d21d2fdc1820fbcd8c9fe2e8a586ae99bf15ad6f4a2778e3493d83dabd01ae100eea6c581031b510e8a817dfa5cd1f4927ba701a92085c3e274e9a84c9bf79aabc0c67f827b8e41822726a489d94a6365ec705c8b575551e9aa9686b36e2e44204af777a76c41f770e34847795e53118b205eac48993fca57fc6debcd5c2dd8be9cf4697ba46c6abaf3b758f46c7d4160516f15cddd7b06890bd3a40b517b1747faa3046a47e509a8f83ef6a1d3508311c57327553180940808d09eec57c0918b086a',1798201232);
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','b3fec5ef-6345-471f-b638-c6362c701211','00e805b8afc69befd76822f73ce39d9b:dd2699b2d9cd916b50566e0c7ab7570bee21a2e2d8d34c3388815f1ebbf9be08dfe624db52343b8b3eb5a34bed1acabded03c60c4e43393022d8396409cc62ceea89d840ba2740d413af49ea9789f46b347305aae1bb0a79654e46e7a167d00621f9b27070ce69af81b7612cff0cd00cd1153616e33474eba542974939b509e1a4b42ff41075b6fba70ecc4d3383ebc611ef18361dd09a5e2e97538f9ab5244308d4a86c6d396bca29fa8251bb2290b08afd85eadd2578c360f3e904af61a1b838c35ab6096695bf9965e055a6faf4a41e93d618ff437f04962095b3366d7c3a65f4a281be7379d566cf76c28e488874c299d5320dfc98e38359b9c47e34f3a07df46ab32ccb7ec57d701f1cf55714c5f17f3de74f9b99c6195ca8e86eefd79bcec68506d76fa0e70164e2610d9ee504b563144827a2030cceacd92ac666e9940eefe8fb686eb4d4c43212f528996fe2c8d2681a6b03af9e808a0f644962380b530ea295eda09528750698232585d7eb395a493a8f4f566a24950f45b3a63388c8eb620150e956e3f66c63f8af378e41c29d5e5d7b752accd92aa09a7528cb71f161729c288f6719993467cafd1a27ed9482c423a0fd11e5747d5d182bec4024',1798201232);
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','c0204805-bfd3-42dd-ab2e-8879cbda9fd2','e34b7d84e258c276c4a560f9f43dade2:5a391be62297f25a6e11c815d45ab9190ea038e7fcec56c8b4939c61c403ff8f2429e97c34c870d1206dc534cde569d7252a210fd0a057c622e53d9247f184330b2c71ebfd42a744074421d7f272e4dcee77b3865ac36a3afa856f31aaf0e3278ccc1ae2fa13d3bcc86d6ae0b2b65845e25502de666c3ec6e530c43e14e5f71b5453260b1224fdf5db61eed6407503285770e5b0e689f44e4e0d2608f5f4492054fc39c29ed9fa724d689a7e145299a3da38e58544c480048229984fcb5f799ce34d997f27148599aea5d43320d49925291224e76bb689020504161c17c4e3ee6d58310933a96f44ed62f9c2a68ed477',1798201232);
INSERT INTO sync_row_bases VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','dcfcafe0-3c58-4dbf-8292-efe2fa741577','773645f11ce9ddfb837d4a9b7ab1ca39:4c894a166b0ad4b9de14c74a2dcf2bb3a3f2cd66cbe32c65e7e38bd4483a5285e70b31d87dc104abbc72ad0c7df07861e323e40cd794b4c3dabb8953ac46818b9115ef41f04c7a5b538c3debf903376ecc5fc2c3d0bd66d261d83411766067a4d6a574c592fefcc36923a1729bf9a4e15b5dbaf7ed68370164ef4eb995daa39677beaddf1aae4c633dc891493731ebb7cb2b54f116ed0ef28fd6cfc911cae85b54a4e106e53800797f748169683c0e9b18b8570050a4380849fa0412da0f0d3c7897245a994e161ec1d08a7be93e3adadf43f6fba40f2ee3314a1087d494e6298583409ea33add50a5f6972053cf1a52',1798201232);
CREATE TABLE sync_state (user_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (user_id, key));
INSERT INTO sync_state VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','clock_offset','0');
INSERT INTO sync_state VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','bases_generation','c19c8c77-c715-47a9-8fe6-ce65f58f5f71');
INSERT INTO sync_state VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','generation','c19c8c77-c715-47a9-8fe6-ce65f58f5f71');
INSERT INTO sync_state VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','books_cursor','1798201232');
INSERT INTO sync_state VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','series_cursor','1798201232');
INSERT INTO sync_state VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','sent_batch','3');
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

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
INSERT INTO book_chapters VALUES('6fffa4fe-ce14-4ac9-ad01-d1a335084e0d','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','fd94fe6013f5806f370e610ca9d448c3:198cb20f200bfba0a29927d419ff8aca','f4e015786a475113e51c20230fa42213f5ab200fb00c304746068b9cb1d19cb2',0,1,1798201441);
INSERT INTO book_chapters VALUES('6056c075-2e37-40b5-87ef-48e6ba93c8c0','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','3ebe83bfbeef7701c94785df87ddb681:b7c722af48c7ddb43c72284e1f554cec','2c958e46014b4d9b54d0fb52d98d4604d73a0c5d051b00d62a7d07d46abb923a',0,2,1798201441);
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
INSERT INTO book_chapter_content VALUES('2126ba14-e7c5-44e4-bebf-cdda228b2fa4','6fffa4fe-ce14-4ac9-ad01-d1a335084e0d','26699092-6beb-40bd-82fe-3d76464d955c',2,'c1a99e57e98a6d1317777ad4c033d028:b2f9cdd43af35c845ecbfbb5d6745d75c2ebf512788883956d34e54e37d06423e5f36630fb7f8327722daaf3df6f633b09b0208bbd19089d24ed80891281a8e6d70c061d4d56ca269ca0fb5c76c759bafbc471e5799c675759c7096639c93965627b078d6d400f7955f2b80e77cbb4a8d8f96f6f0023f21e581d1c23e9640cc9213cb2dc2de525f8177fbec8be46dd4c9482880095de01161795f8fe72b375f2',12,0,1798201441,'98da013c418d70e8');
INSERT INTO book_chapter_content VALUES('ca5e7220-d23a-461c-868a-95bb64ff3c72','6056c075-2e37-40b5-87ef-48e6ba93c8c0','26699092-6beb-40bd-82fe-3d76464d955c',2,'6c8376f9a7584fcdc3d41a79e1af120a:03c0e3b3208a31a8194e2ae290a84a781ab7263b724dabe4d764b3152b8c8ef399b467b997959a5bbdf4ed7f1446ea06c82f5ae49911e0cc6cdc64c1ac11bf7702f83e0908064fc9cfe78807fc5ec989deba36398bf18f39508e6d622bdb4c26886155017b4831ede007fbd07018e47b588dc1f9d7d0bbb8e82a0a10e32234be9bd36a83942701a2ff150ac578ec472272222c80e51e7fd9da918d47264a8ca6',12,0,1798201441,'32252a3aba18867a');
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
INSERT INTO book_characters VALUES('8afce162-b98b-4f98-bbe5-4f1a10c7a32a','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','2b30e649730ba2d80776695f75cfb164:9a823f2d1e00f84e1837aa3cb37b6c0e','fbabddcc8f05d501468d2fd16d491da6:137fc4ddb535a58561dd46819cf8050b','4c3d6915141824cd3c74e58e989626c2:885d0e96678c7da049bb9360c756fb72',NULL,'f48e7940a1fed5e3cd4c20717329b33c:fb18a5044da3ab40e3ab7e5b1ab8a286','7d6c2fe7905e4a9fc5465b0b21721299:4c9d07cc92c5cc0211f43cab5f1e34ff','2b70b4697601b569a1902843cf81365f:aa53b4473ee6c104dd04f7264b8591a5','76e0f0e36b4746fba9d30a1fc2c2f135:4fdf48cf8fec600b6329622c82bec436','f960e1932d92a14dcdf80247004c8ef3:8c5bbbe114f5894e4f7b60607b806748','ec20a3a324f8b037188b4d88bcda0703:2f692bd1948cbdb798144897b8e99e3f','66dc047f755850356ca43e8aac5f9057:c7a6b8b072c13605dfa5be60f53bec03','86f8dfd2da14b3b44697578c618bb28b:a0c649c361e02a4237d6772e7a7d4196','7236aececd19e9665ff6d924e2673da2:51a111905fb2ca96e22a2dc8b829aac3','d49e8362e5ff9afc58c010f1fb6d3f6e:b59105f65d9f6c3e3216e5eb1cdda0b0','20e81b89fcab4a30e2aeb1268d9a92e8:30907a5c4c0ec42807ca6f2c7d65b52d','3bb905ecea1dedcf0cee4a51000dd0a9:d0aeb50db057df80481799f80067e6db','1f9286893e94e5c3525e8b937d623dc6:60b4808a67422ec80f94521cd247f22b','49fdc3fb1147fc166da51edad069fee1:bcf7f4907c425f506b682339acd7cf58','b4c6794163d200f4588569e2f008683a:0339fe4d250835e1d3d2e79819a8b95a',NULL,1798201441);
INSERT INTO book_characters VALUES('9bc0f574-3a90-494d-810c-eca52a87920d','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','02e4c4c773d000aed6f265be1fdf1a90:10bdde400cf37a171c91e6ed5bfe96bc','a2c77c055be1c11196d00b4130080dc0:23f486c29963e449f049c32e4af5621e','0564617a8de5f2a1d9539bf83c30c862:1c857c22f6df0055a48838335febfde0',NULL,'ad79e3c2b09b08422daddac6d831b227:26f6b5c4baf2dfb5fed5574a4e7d8873','84f49ef84cdddfd6ba014a5962820566:2a0a2223b2729e41b249a952570d19f2','e97251630572336214c106c07398e819:0ef9148a62738e6b5b0d3c2234d8e76b','ee40e30177c9a4f692f9a1c885232fff:5c78f9a64143dea3950959222f7c6740','51fa750411ad30568e59fa6caee9aa36:d938a79e04d1bd4d6a373f7fa1636e31','0b8f59902f91c13761522db33204e8ca:0c9f5ebeb7d93e70f5b6d0c1a7707ec1','826415119f6785c7f853f10a66185f2c:843f69fd71414d1ecf4f13e4da7ace3b','29fbc105e9ee4a725ecd4d04f489a278:60999672eebd40783716cf53e9cc0116','f28bb5822d3063b3301db1aad598b847:dffd2c790a97f3c0bc69e75da705a618','aefb0d469beedadf443d8f712d28f1af:e63ae9abc001be45a45527e2de395316','b671a14f243c842b8191b76a3fbfef7d:bb1728d9e107520b99c66a9cfe04020b','1fe4fe6fc599a17585872fc23c4b406d:3a8e35e361a7ea58dde1c7b7835c4559','fa0b4959b1d9af2ba1a5662541993bf9:3469a52c69e636d19a59607f2c099365','f096812fe63ab9accf44d2a1498a3440:4d840c4f96aca512ab2d478ee862b7d6','9dbb33a49c747be48b0096712333954c:c7a064989ddf9e4cf4c395c8636d79c3',NULL,1798201441);
CREATE TABLE book_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES book_characters(character_id) ON DELETE CASCADE
);
INSERT INTO book_characters_attributes VALUES('c4ba8193-57b1-4c37-becd-071b5ab9282b','8afce162-b98b-4f98-bbe5-4f1a10c7a32a','26699092-6beb-40bd-82fe-3d76464d955c','77e6d0e5742a76c7b3930f11eec2de93:0f522d7431f9aa7366b0e0cfef974d66','531017ab029dbc7ccf43fc5e0c942b82:fdfd43dc49410db3e1038b84c8546586',1798201441);
INSERT INTO book_characters_attributes VALUES('ba0dda13-1b3f-44ea-87af-073191bb2bab','8afce162-b98b-4f98-bbe5-4f1a10c7a32a','26699092-6beb-40bd-82fe-3d76464d955c','fcf66725bd4af128f0eb3d45d05729c5:7b0d0f75dc2b6c25661a2246915f7007','7b19a5b129f0ea0292686160b5626c21:c5c074ff41073aa64e4aa2eee364f14a',1798201441);
INSERT INTO book_characters_attributes VALUES('5539a985-a5e1-477d-84df-805b8af7bd2a','9bc0f574-3a90-494d-810c-eca52a87920d','26699092-6beb-40bd-82fe-3d76464d955c','451756ebc65330dba3fc80c508071317:aba4dc7cce88897b955916646ca7dce1','4c7a3d6a053b79848e97b2e9c44b473e:f5250ee45bbc696b2d5632e30e4f8686',1798201441);
INSERT INTO book_characters_attributes VALUES('a59d3360-63e9-4bfd-8cc2-e95c676ff5d8','9bc0f574-3a90-494d-810c-eca52a87920d','26699092-6beb-40bd-82fe-3d76464d955c','069775ff07f3adf46a8a0063a4bfbb9e:5d21e8ee6ad194d912d1c637b541e04b','8fbbe6338d8d3a904e48500cac2df7c5:16e7f48ba1b457206657a749f56e790b',1798201441);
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
INSERT INTO book_location VALUES('ca004355-6676-4f65-86ee-c3b4d7d85ea3','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','030a40a65b088609a1925e7c7c9b013c:da9a679b6bbbef9a409c69a1de55621a','f56206ec0f42e0474400bc38e96d4d0afb5a41fd462de98ef4ba4475445b02c8',NULL,1798201441);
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
INSERT INTO zorv_books VALUES('36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','31416f12dd4cc89c7c613d3737a7fee8:f1dd88141d20bda53e33d9eb47f9f2cd','7e88335d439855700b24b6479bf7e87c4eede7af653acbf1216a20812f8b2618','d6ba24d742ba5f6247f2ac54e8ec875b:928c059ca82adff1df4144d7b77cf462','4eaae75f1df2f52bda44f6b18a400542d51c81bd7c00b0e720be5dc2c997575d','0ad42a9e63c8b64cb7eb163257d82b12:7c3abc4ebd4914444911b13fb25fe27a',0,NULL,0,NULL,NULL,1798201441);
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
INSERT INTO zorv_users VALUES('26699092-6beb-40bd-82fe-3d76464d955c','3523d35a49bf220f29b5fe3b46958514:588a992d3860674f40dc707d9caeabcd','60db8b7333578af215aca02d0ed874e4:1462a9f959dbc079a3dbb323585c15e496ff1958642e287f2b682a8ff13c8ba2','d7c783769768ab17e733057379fdb7b3a69c5dbbd2b45e37427b132877af0664','a4d451ec23463726f72c43d64c710968f6b602cd653b4de8adee1b556240a829',NULL,NULL,NULL,4,NULL);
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
INSERT INTO location_element VALUES('e15601eb-8fc7-4c78-853b-957ef983832a','ca004355-6676-4f65-86ee-c3b4d7d85ea3','26699092-6beb-40bd-82fe-3d76464d955c','7fcc85105457952301127b3f4ccd4f1d:6ee61f21fbf274487601b8862cb5eaa4','6866ccfe953708a0c86c3b3d16beab2118d8b980d3a7ad365380d612eaa34a89','',1798201441);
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
INSERT INTO location_sub_element VALUES('b2bf58c1-dbfe-465f-a0f6-e0ef63e26e3b','e15601eb-8fc7-4c78-853b-957ef983832a','26699092-6beb-40bd-82fe-3d76464d955c','b43554a0fc9edcb6fd348e7575dc50a1:c1a0c86d4a2c5d132db36f7e9e4b4705','3dc227e6179334c3874ab1f17f4ac2688bb8f1d8c0bbc5b153693c8278e6a7b6','',1798201441);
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
INSERT INTO notes VALUES('065d7b7a-8b6c-4f56-8b55-600ef171dec8','book','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','f6a36d22b60c9b054b240d34d9006d1f:f416dc7814db1c4bc9aa42592340d210','811604bd40ba6788e1d5618e52ed5babac3df35a4715e275c72420b87b2f1c2d','028b22230c7d02c3f04ee2688e8ba5a7:b9b63e2bbbe831449336957561d5eb11','9f8060a97531a17abc2627a4d98eadc5:482865ce0cde202acb7250e60b76cfb8',1798201441,'5498e380911a7565');
INSERT INTO notes VALUES('1de742aa-9337-4148-b825-9d467d21b9d5','series','c31e8006-3348-4b87-b296-80520619e811','26699092-6beb-40bd-82fe-3d76464d955c','ec39bcd359535152096793e13b27a406:b51f9bf982e7f3405c6a1c276a0ecd93','0080c69578cb2fc5eacbb5df4277dd304d47e45669f8d5ac7d00ae79f9614e34','8974af9529598000c979a322a901514a:7131533de023064d4f180dab30dd9814','3d36e60675513c22cf4b2c0d49de9d5b:ff7f6275a434e672d78fea45dfa6ea63',1798201441,NULL);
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
INSERT INTO book_series VALUES('c31e8006-3348-4b87-b296-80520619e811','26699092-6beb-40bd-82fe-3d76464d955c','ee245240f414131443f386a6e28a6a10:6f20a4d288d35537f08dcbcd3ee3e122eddacbfd3287f414d897b2cd8256c9a6','d17fdf0708131b7f209ea99d618166e1df52bdb8431baf967c6e08777c7bdbb8','450d6d43297ae005545b1ea7b8158585:9547592c8cbd5fa0663f348c8e4f4ce1',NULL,1798201441);
CREATE TABLE series_books (
    series_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    book_order INTEGER NOT NULL DEFAULT 1,
    last_update INTEGER DEFAULT 0,
    PRIMARY KEY (series_id, book_id),
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
);
INSERT INTO series_books VALUES('c31e8006-3348-4b87-b296-80520619e811','36c6dd6b-1342-4f7f-82b4-064970549545',1,1798201441);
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
CREATE TABLE book_chapter_drafts (
    author_id TEXT NOT NULL,
    chapter_id TEXT NOT NULL,
    version INTEGER NOT NULL,
    content TEXT NOT NULL,
    last_update INTEGER NOT NULL,
    PRIMARY KEY (author_id, chapter_id, version)
);
CREATE TABLE sync_state (user_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (user_id, key));
INSERT INTO sync_state VALUES('26699092-6beb-40bd-82fe-3d76464d955c','clock_offset','0');
INSERT INTO sync_state VALUES('26699092-6beb-40bd-82fe-3d76464d955c','generation','5497ee30-955d-43fd-b148-e69d1316e6ca');
INSERT INTO sync_state VALUES('26699092-6beb-40bd-82fe-3d76464d955c','books_cursor','1798201442');
INSERT INTO sync_state VALUES('26699092-6beb-40bd-82fe-3d76464d955c','series_cursor','1798201442');
INSERT INTO sync_state VALUES('26699092-6beb-40bd-82fe-3d76464d955c','sent_batch','3');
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

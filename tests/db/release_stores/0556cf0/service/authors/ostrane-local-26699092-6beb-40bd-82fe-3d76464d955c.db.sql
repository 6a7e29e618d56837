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
INSERT INTO book_chapters VALUES('6fffa4fe-ce14-4ac9-ad01-d1a335084e0d','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','0a6a7272c31b8fc249cf4f5044c9730c:14e59425068257b0108cdb6bc6234031','f4e015786a475113e51c20230fa42213f5ab200fb00c304746068b9cb1d19cb2',0,1,1798201441);
INSERT INTO book_chapters VALUES('6056c075-2e37-40b5-87ef-48e6ba93c8c0','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','f9619dc23282773ce8d05868e1d8b7d3:078baac2b154343753d83d7b9dcab304','2c958e46014b4d9b54d0fb52d98d4604d73a0c5d051b00d62a7d07d46abb923a',0,2,1798201441);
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
INSERT INTO book_chapter_content VALUES('2126ba14-e7c5-44e4-bebf-cdda228b2fa4','6fffa4fe-ce14-4ac9-ad01-d1a335084e0d','26699092-6beb-40bd-82fe-3d76464d955c',2,'710d2f41290a4aa979be6b4ee3f3760b:c6de373eb43bb6f1a57f03075c634bb8ac8b0d21ab858e300a19ae46b465f9cacc6bfeb463b333a13beb949cd5adc0c9ea250e8eab2e627ff0c032bcda15264ee5c8c918f2dd7f5867b758e96b5894c1cbac514e928c5cb999e0a8328bc4dbfb31e41331406db91d97463ffab27cbe4cede134f106ede693742af41ac2707e47d80784237c5932f0eb3639475415a5e4e918c5f1d7e4f870ce557e0bd14c3ce7',12,0,1798201441,'98da013c418d70e8');
INSERT INTO book_chapter_content VALUES('ca5e7220-d23a-461c-868a-95bb64ff3c72','6056c075-2e37-40b5-87ef-48e6ba93c8c0','26699092-6beb-40bd-82fe-3d76464d955c',2,'b4cd8373661947c3da8bc55ad6c2e510:2be2c8ccc8d5974bcde897af7a2a857cc7f7370a091e1376833566d0dafb0c4da3df3a972c6da36d5bdfcc046b79efe12864dd253fe856efc6bc8a5428e4509927d83dca225cf8542af659ad4062645c716ebe3176e0a32e953575354e20f53fd74c12377e889a08aae1259b4e4fced559a3af27953b32df24e2d920d268007ec95e4cceee2385d774bd7837bec3c76b55b944334dd374939cc1bb08fddaca54',12,0,1798201441,'32252a3aba18867a');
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
INSERT INTO book_characters VALUES('8afce162-b98b-4f98-bbe5-4f1a10c7a32a','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','8c34c31e10e2f880a56147f28d12d38e:0d588247f8f1318c08b6d75b06fa12f1','c44d141b69ea77631d96acf3a05769e5:06610727ff0e5aaeb6d2428826594ae6','80adc0472d2ad0e906a6cabceb18753d:e04892f752571a2485e053f749b4b913',NULL,'89b65a53d73f94c100b82bbf3028feed:8a7084840f7df5c44265222da3d96e77','c7950d429583f09b0f96666362a6e426:9d7d4a0e9f835e51e97a22fb675db8b6','e0304a2f6bb03a408356fba74ad2f588:aa6f937d423536271037d24056a94fce','cf8eb85fbdc8bd6c41bde02a168292ba:370b462cef1e97bd461cf99ea0a10842','211fd52f406ad73c6b20d2f90fb378ec:0e17e77f63b01c1a5bb3a3077db4dba9','9e83d5411453aa29caf4c0894e386135:6db70da8f9f3783f080226add9a3ab65','7b737e49e92ec3f0b661f1745ecd2000:a2eef3b64f777ec060ebd66096620bd3','603e65b4a53a491b8158abfb9ca086ba:e91f760ab47e04bb3d639718c047e0db','213e258a76e9555043948248b9b3ba28:582f72461109ce68dcfe3fc69df3f822','de743d300290c2871078447d3c561351:ef25a6d9180c3aeb906ca882513ca4e3','553db1a8038b9248f9f69e13ee3d15d8:c2d754fa0385afeb278f2c854bc0ae23','04d1b0a298465a665b5550aca6ac7693:3d29dec2b4a702095efeac6156e2c821','b93ac8b7f1e01538cd3d8a4312f37348:3b317dd66e66959b2b4f368bac496d9b','8f2bc178326f8c918a94297246328d8e:ec116cd8d4505b253d11ae0131757615','ec5c57ed06574d0f72b8cf7744510952:5a36b3ca680e5443793f11082981bef4',NULL,1798201441);
INSERT INTO book_characters VALUES('9bc0f574-3a90-494d-810c-eca52a87920d','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','f59f7f7ae402973b41a4defa3c56e832:a8d148ebf23a49dee5f5a7345fdd5141','4bbe64c9fe3c4809d7d1e476c0939d19:8a4d43d051335013fbbab5d0d897efe2','f1654d9073b8ca4123319cf9bacdae38:06031592ddd27f4da852c09781616de1',NULL,'eff8f5342594b7299d582bd7a949a3fb:3ebce96d7382f4ebd5b23f9b2d90cb2f','2be2ad84c3901cc0dc2aa6e454d021cf:b1b960f14ba462781d4bae6734215ae2','f2787da516f3adeb450adfbfeaf7b4c9:6e0e0a3d8180bddf478667b8ea284af6','c39f2a3d6d9517b995ac8c6e86caec39:e660d56256a2fa11136433a468c138dc','20359a452d1d78f1c7742b87b4a8e3f7:96b74704d928239df42eaea945e23910','d46a9a78c75d03669c1fff8e93b00935:ec4bbedd70b218b200a3e6ae8b749c50','6d0d0f47501c22f7ed758c654884bd94:87f05d0bd34080d0d1394cbbb15f5ed8','c0175fe2425f1bde233743ef0ef45638:0f59a8907b6b08c4827c17d62084e114','b08e957e7c8669290fa0cd704c948e39:8dd6127920330a7747de30f1de538be2','5fee763610b2846d51b82b0402983cff:47a7c3c7343f956d77acbd9b5efa4b0f','a42e585dbcf7449d9d690128221d1a30:5f053d408e3d735b6a96bc79d9817511','cf49f38bfe8c49122da18c6e33be5131:b06c13f3deebb48a726c6bbb7839f49b','fe739a4d387a8f9847ce232edde8aebf:897c692a628f639391469f7770475667','d6a0f38661f011edbb9e733203584ae8:dce7d21539d73a5104f8ab41be50eec1','61a781b4cd987997071736dd27b1d5c1:680e5275dc84aa6435aca09f8011aefb',NULL,1798201441);
CREATE TABLE book_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES book_characters(character_id) ON DELETE CASCADE
);
INSERT INTO book_characters_attributes VALUES('c4ba8193-57b1-4c37-becd-071b5ab9282b','8afce162-b98b-4f98-bbe5-4f1a10c7a32a','26699092-6beb-40bd-82fe-3d76464d955c','5428908d0cf67ac720ea67f5db4d9d5a:52bd46a465b1702a024a85abea091b23','8a2652142225dd468d48b151ff1229be:0c6e19332a2c56d350f34cbdf3e98755',1798201441);
INSERT INTO book_characters_attributes VALUES('ba0dda13-1b3f-44ea-87af-073191bb2bab','8afce162-b98b-4f98-bbe5-4f1a10c7a32a','26699092-6beb-40bd-82fe-3d76464d955c','93b51414c1401e8c8d65964427ad7aee:30f8fe523964f784cc4d380633130e3e','beaf200141a898d06c95a511c7d711d0:9c1f844135a9b4e97d6c9cc552c24622',1798201441);
INSERT INTO book_characters_attributes VALUES('5539a985-a5e1-477d-84df-805b8af7bd2a','9bc0f574-3a90-494d-810c-eca52a87920d','26699092-6beb-40bd-82fe-3d76464d955c','6fd9e95655412b834ee7da70bb497818:2dd4164edf5ea7742feab1043ddfeb44','b14548e777b6f2a1aa4da6c14c9c5d0c:658c2cebd85e6419230af5e34d5fdfac',1798201441);
INSERT INTO book_characters_attributes VALUES('a59d3360-63e9-4bfd-8cc2-e95c676ff5d8','9bc0f574-3a90-494d-810c-eca52a87920d','26699092-6beb-40bd-82fe-3d76464d955c','d1be2b4fbdd686e01ffed2b669ec18af:bdda5cfccc98d02b5f60e96a44bc605a','98f77b002e400f2a523cda9fddabca82:ddf3a502fb336f8d6f369d537ee81c91',1798201441);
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
INSERT INTO book_location VALUES('ca004355-6676-4f65-86ee-c3b4d7d85ea3','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','fa2d06991eb5b867d83a2acea54f39d8:22105ada02eb75862293637614bdd75b','f56206ec0f42e0474400bc38e96d4d0afb5a41fd462de98ef4ba4475445b02c8',NULL,1798201441);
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
INSERT INTO zorv_books VALUES('36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','2b5bb92b2f9bfb2aa8453e5e5d09c974:496612736d0c8ced730711cc3fda77b4','7e88335d439855700b24b6479bf7e87c4eede7af653acbf1216a20812f8b2618','df85c84618305daa7f9d18e54416f019:82afbd959067825840f4a0cf868e390f','4eaae75f1df2f52bda44f6b18a400542d51c81bd7c00b0e720be5dc2c997575d','f074d9d9534177725774c09fb953d1a4:5e23a5cc65882906a60222dfd0a759df',0,NULL,0,NULL,NULL,1798201441);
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
INSERT INTO zorv_users VALUES('26699092-6beb-40bd-82fe-3d76464d955c','e44ffe0eca0d64ecf1710d1e862f144c:6c463de18e4dd3bdbe00d3cf79c7e067','f59a844ec7f86960c8f0401e4fa55fbe:e5732016aeb4895f1a5deb00c3f5e11d38f5e27516a4677f78548251b4c21d94','d7c783769768ab17e733057379fdb7b3a69c5dbbd2b45e37427b132877af0664','a4d451ec23463726f72c43d64c710968f6b602cd653b4de8adee1b556240a829',NULL,NULL,NULL,4,NULL);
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
INSERT INTO location_element VALUES('e15601eb-8fc7-4c78-853b-957ef983832a','ca004355-6676-4f65-86ee-c3b4d7d85ea3','26699092-6beb-40bd-82fe-3d76464d955c','79dc7a351f3bd5b94793fc30592b3c1f:f1baf065057e5b426c2d720587fccbd2','6866ccfe953708a0c86c3b3d16beab2118d8b980d3a7ad365380d612eaa34a89',NULL,1798201441);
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
INSERT INTO location_sub_element VALUES('b2bf58c1-dbfe-465f-a0f6-e0ef63e26e3b','e15601eb-8fc7-4c78-853b-957ef983832a','26699092-6beb-40bd-82fe-3d76464d955c','2fef39af74b9b65d3f4435fcba6b6f18:938801efdaa5f11875b327a6af82ec5b','3dc227e6179334c3874ab1f17f4ac2688bb8f1d8c0bbc5b153693c8278e6a7b6',NULL,1798201441);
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
INSERT INTO notes VALUES('065d7b7a-8b6c-4f56-8b55-600ef171dec8','book','36c6dd6b-1342-4f7f-82b4-064970549545','26699092-6beb-40bd-82fe-3d76464d955c','df3e30004271068d32725dfa01c6dcfd:34c748e7e6f4f48a359401a73a6590f8','811604bd40ba6788e1d5618e52ed5babac3df35a4715e275c72420b87b2f1c2d','bdf72df2b9c58de952a9f3f08a1d77ec:d2fe75fae7e8f4e42dd894e6ef721379','e8ecf48719bc965812761862f520d911:7a1cd115ee24e98bf082b794c4d246f7',1798201441,'5498e380911a7565');
INSERT INTO notes VALUES('1de742aa-9337-4148-b825-9d467d21b9d5','series','c31e8006-3348-4b87-b296-80520619e811','26699092-6beb-40bd-82fe-3d76464d955c','96de8972068f3368231a1f5429fd6702:1f80a2ad2f439a80ee3e911848801430','0080c69578cb2fc5eacbb5df4277dd304d47e45669f8d5ac7d00ae79f9614e34','bb9792ba5c7d2dd1aa07880e0b86ff75:e79148a2fbb940568723fd5549b9d70d','47588d551c0b9ab6926401dc60b0a0bd:5e278bd1f5c399b18e0b0e2c4688db73',1798201441,NULL);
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
INSERT INTO book_series VALUES('c31e8006-3348-4b87-b296-80520619e811','26699092-6beb-40bd-82fe-3d76464d955c','a13677749123ee71933b212b6faedb7a:3e4e7d9fe3e66b04793bd4d70bea43868a036bb43a8b455c427b736c03b1078d','d17fdf0708131b7f209ea99d618166e1df52bdb8431baf967c6e08777c7bdbb8','21eb23af77a681fc6d6bb8a1706de2f4:ccdc24a20bbe3cf278ddac529cdb6b96',NULL,1798201441);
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
INSERT INTO sync_state VALUES('26699092-6beb-40bd-82fe-3d76464d955c','service_generation','5497ee30-955d-43fd-b148-e69d1316e6ca');
INSERT INTO sync_state VALUES('26699092-6beb-40bd-82fe-3d76464d955c','service_cursor','1798201442');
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

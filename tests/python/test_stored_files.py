# Files written by an earlier build (data/f635ee8: its write.py made them, its
# expect.json holds what that build read back) open with this one, and every
# document and state reads with the digests that build gave.
import gzip
import json
import os
import pathlib
import shutil

import pytest

import kqtavik as k

DATA = pathlib.Path(__file__).parent / "data" / "f635ee8"
EXPECT = json.loads((DATA / "expect.json").read_text())
KEY = k.ValueUUId("00000000-0000-4000-8000-000000000007")
CODECS = ("StreamBinary", "StreamTokenBinary", "StreamRaw")


@pytest.fixture
def stored(tmp_path):
    """The path of a stored file, unpacked into a temporary folder."""
    def unpack(name):
        with gzip.open(DATA / (name + ".gz")) as src, open(tmp_path / name, "wb") as dst:
            shutil.copyfileobj(src, dst)
        return str(tmp_path / name)
    return unpack


def attachment(db, part):
    (found,) = [a for a in db.definitions().attachments() if part in a.representation()]
    return found


def every_state_reads(db):
    """Each commit's state reads each attachment's documents."""
    read = 0
    for commit_id in db.commit_ids():
        state = db.state(commit_id).attachment_getting()
        for a in db.definitions().attachments():
            for key in state.keys(a):
                assert k.Value.hexdigest(state.get(a, key).unwrap(encoded=False))
                read += 1
    return read


def test_a_commit_database_of_a_structure_past_a_vec_of_elements(stored):
    expect = EXPECT["frame.kqc"]
    db = k.CommitDatabase.open(stored("frame.kqc"))
    try:
        assert db.definitions_hexdigest() == expect["defs"]
        frames = attachment(db, "frames")
        state = db.state(k.ValueCommitId(expect["commit"])).attachment_getting()
        doc = state.get(frames, frames.create_key(KEY)).unwrap()
        assert k.Value.hexdigest(doc) == expect["digest"]
        assert doc.at("id") == 7
        pixels = doc.at("pixels", encoded=False)
        assert (pixels.at(5, 9), pixels.at(4095, 4095), pixels.at(1, 0)) == (200, 17, 0)
        assert state.get(attachment(db, "names"), frames.create_key(KEY)).unwrap() == "front camera"
        assert every_state_reads(db) == 2
    finally:
        db.close()


def test_a_document_database_of_the_same_registry(stored):
    expect = EXPECT["frame.kqd"]
    db = k.Database.open(stored("frame.kqd"))
    try:
        assert db.definitions_hexdigest() == expect["defs"]
        frames = attachment(db, "frames")
        assert k.Value.hexdigest(db.get(frames, frames.create_key(KEY)).unwrap()) == expect["digest"]
    finally:
        db.close()


def test_a_commit_database_of_an_any_holding_an_image_and_a_byte(stored):
    expect = EXPECT["anybox.kqc"]
    path = stored("anybox.kqc")
    db = k.CommitDatabase.open(path)
    try:
        (boxes,) = db.definitions().attachments()
        state = db.state(k.ValueCommitId(expect["commit"])).attachment_getting()
        doc = state.get(boxes, boxes.create_key(KEY)).unwrap(encoded=False)
        assert k.Value.hexdigest(doc) == expect["digest"]
        assert every_state_reads(db) == 1
    finally:
        db.close()
    # The store uses it, and later states build on it.
    db = k.CommitDatabase.open(path)
    try:
        store = k.CommitStore()
        store.use(db)
        store.close()
        (boxes,) = db.definitions().attachments()
        later = k.CommitMutableState(db.state(k.ValueCommitId(expect["commit"])))
        later.attachment_mutating().set(boxes, boxes.create_key(k.ValueUUId(
            "00000000-0000-4000-8000-000000000008")), k.ValueAny(k.ValueInt32(5)))
        db.commit_mutations("later", later)
        assert every_state_reads(db) == 3
    finally:
        db.close()


@pytest.mark.parametrize("codec", CODECS)
def test_registry_bytes_read_and_write_back_the_same(stored, codec):
    raw = open(stored("rich.%s.defs" % codec), "rb").read()
    c = k.Codec.query(codec)
    d = k.Definitions.decode(k.ValueBlob(raw), stream_codec_instancing=c).const()
    assert d.hexdigest() == EXPECT["rich"]["digest"]
    assert bytes(d.encode(stream_codec_instancing=c)) == raw


def test_a_commit_database_of_every_kind_of_document(stored):
    expect = EXPECT["rich.kqc"]
    db = k.CommitDatabase.open(stored("rich.kqc"))
    try:
        state = db.state(k.ValueCommitId(expect["commit"])).attachment_getting()
        read = {}
        for a in db.definitions().attachments():
            if a.representation() in expect["docs"]:
                key, _ = expect["docs"][a.representation()]
                doc = state.get(a, a.create_key(k.ValueUUId(key))).unwrap(encoded=False)
                read[a.representation()] = [key, k.Value.hexdigest(doc)]
        assert read == expect["docs"]
        assert every_state_reads(db) >= len(expect["docs"])
    finally:
        db.close()


def test_a_packed_vector_read_from_old_bytes_digests_as_that_build_read_it():
    expect = EXPECT["packed"]
    t = k.TypeVector(k.Type.BOOL)
    raw = bytes(k.Value.encode(k.Value.create(t, [True, False, True])))[:8] + b"\x0e\x00\x7f"
    back = k.Value.decode(k.ValueBlob(raw), t, k.Definitions().const(), pack_sized=True)
    assert k.Value.hexdigest(back) == expect["old_digest"] == expect["plain_digest"]

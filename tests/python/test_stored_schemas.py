# Schemas and files of an earlier build (data/b7a5755: its write.py made them, its expect.json holds what
# that build made of each source). A source gives the registry it gave then, so that the databases made from
# it keep reading through it; every model and registry file that build wrote reads to its registry.
import gzip
import json
import os
import pathlib
import shutil
import tarfile

import pytest

import kqtavik as k

DATA = pathlib.Path(__file__).parent / "data" / "b7a5755"
EXPECT = json.loads((DATA / "expect.json").read_text())
with tarfile.open(DATA / "sources.tar.gz") as t:
    SOURCES = {m.name: t.extractfile(m).read().decode("utf-8", "surrogatepass") for m in t.getmembers()}
with tarfile.open(DATA / "forms.tar.gz") as t:
    FORMS = {m.name: t.extractfile(m).read() for m in t.getmembers()}
PARSED = sorted(n for n, e in EXPECT.items() if n.endswith(".kqm") and e.get("parsed"))
STEMS = sorted({os.path.basename(n).split(".", 1)[0] for n in FORMS})
TEXT_BACK = [n for n in PARSED if EXPECT[n].get("text_reads_back")]


def parse(name, source):
    builder = k.KQMBuilder()
    builder.append(name, source)
    report, _, registry = builder.parse()
    assert not report.has_error() and registry is not None, [str(e) for e in report.errors()][:3]
    return registry


def test_the_corpus_is_whole():
    assert len(SOURCES) == 226 and len(PARSED) == 178 and len(FORMS) == 1400
    assert "negzero.kqm" in PARSED


@pytest.mark.parametrize("name", PARSED)
def test_a_source_parses_to_the_registry_it_gave(name):
    assert parse(name, SOURCES[name]).hexdigest() == EXPECT[name]["digest"]


def read_form(name, data):
    form = os.path.basename(name).split(".", 1)[1]
    if name.startswith("registries/"):
        codec = k.Codec.query(form.split(".")[0])
        return k.Definitions.decode(k.ValueBlob(data), stream_codec_instancing=codec).const()
    if form == "json":
        model = k.KQMDefinitions.json_decode(data.decode())
    elif form == "bson":
        model = k.KQMDefinitions.bson_decode(k.ValueBlob(data))
    else:
        codec = k.Codec.query(form.split(".")[0])
        model = k.KQMDefinitions.decode(k.ValueBlob(data), stream_codec_instancing=codec)
    return model.to_definitions().const()


@pytest.mark.parametrize("stem", STEMS)
def test_the_model_and_registry_files_of_a_source_read_to_its_registry(stem):
    expect = EXPECT[stem + ".kqm"]
    names = sorted(n for n in FORMS if os.path.basename(n).split(".", 1)[0] == stem)
    assert len(names) == 8
    for name in names:
        wanted = expect["digest"] if name.startswith("registries/") else expect["model_digest"]
        assert read_form(name, FORMS[name]).hexdigest() == wanted, name


@pytest.mark.parametrize("name", TEXT_BACK)
def test_a_registry_whose_text_read_back_still_does(name):
    registry = parse(name, SOURCES[name])
    text = k.KQMDefinitions.from_definitions(registry).to_kqm()
    assert parse("again.kqm", text).hexdigest() == registry.hexdigest()


def test_a_database_made_from_a_schema_reads_through_it_as_parsed_now(tmp_path):
    expect = EXPECT["negzero.kqc"]
    path = str(tmp_path / "negzero.kqc")
    with gzip.open(DATA / "negzero.kqc.gz") as src, open(path, "wb") as dst:
        shutil.copyfileobj(src, dst)
    schema = parse("negzero.kqm", SOURCES["negzero.kqm"])
    db = k.CommitDatabase.open(path)
    try:
        db.extend_definitions(schema)
        assert db.definitions_hexdigest() == expect["defs"]
        (calibration,) = schema.attachments()
        key = calibration.create_key(k.ValueUUId("00000000-0000-4000-8000-000000000007"))
        got = db.state(k.ValueCommitId(expect["commit"])).attachment_getting().get(calibration, key)
        assert not got.is_nil() and k.Value.hexdigest(got.unwrap()) == expect["digest"]
    finally:
        db.close()

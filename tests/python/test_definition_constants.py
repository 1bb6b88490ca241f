"""DefinitionsConst.inject and discard, seen from a script that runs as the
main module of its own interpreter: the constants land in its globals."""
import json
import os
import subprocess
import sys
import textwrap

PRELUDE = textwrap.dedent("""
    import json, sys, uuid
    import kqtavik as k
    from kqtavik import Type

    def ns(name):
        return k.NameSpace(k.ValueUUId(str(uuid.uuid4())), name)

    def ours():
        return sorted(n for n in globals() if n.isupper() and "_" in n and n not in BEFORE)

    BEFORE = set()
    BEFORE = set(globals()) | {"BEFORE"}
""")


def run(body):
    """Runs PRELUDE + body as a script; its last line printed is JSON."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    result = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body)], capture_output=True,
                            text=True, env=env, check=False)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])


def test_constants_of_each_kind_and_discard():
    got = run("""
        d = k.Definitions()
        app, geo = ns("myApp"), ns("geo")
        user = d.create_concept(app, "userName")
        group = d.create_club(app, "team")
        color = k.TypeEnumerationDescriptor("Color")
        color.add_case("red")
        d.create_enumeration(geo, color)
        address = k.TypeStructureDescriptor("address")
        address.add_field("zipCode", Type.STRING)
        address.add_field("city", Type.STRING)
        address.add_field("HTTPServer", Type.INT32)
        d.create_structure(geo, address)
        point = d.create_concept(geo, "Point")
        d.create_attachment(geo, "notes", point, Type.STRING)
        d.create_attachment(geo, "tags", Type.ANY_CONCEPT, Type.STRING)
        v = d.const()
        assert v.inject() is None
        names = ours()
        kinds = {n: type(globals()[n]).__name__ for n in names}
        field = globals()["GEO_P_ADDRESS_ZIP_CODE"]
        parts = [c.type() for c in field.components()], field.components()[0].value()
        first = globals()["MY_APP_T_USER_NAME"]
        v.inject()
        renewed = globals()["MY_APP_T_USER_NAME"] is not first and repr(globals()["MY_APP_T_USER_NAME"]) == repr(first)
        assert v.discard() is None
        left = ours()
        assert v.discard() is None
        print(json.dumps([kinds, repr(field), parts, renewed, left]))
    """)
    kinds, field, parts, renewed, left = got
    assert kinds == {
        "MY_APP_T_USER_NAME": "TypeConcept", "MY_APP_K_USER_NAME": "TypeKey",
        "MY_APP_T_TEAM": "TypeClub", "MY_APP_K_TEAM": "TypeKey",
        "GEO_E_COLOR": "TypeEnumeration", "GEO_S_ADDRESS": "TypeStructure",
        "GEO_P_ADDRESS_ZIP_CODE": "PathConst", "GEO_P_ADDRESS_CITY": "PathConst",
        "GEO_P_ADDRESS_HTTP_SERVER": "PathConst",
        "GEO_T_POINT": "TypeConcept", "GEO_K_POINT": "TypeKey",
        "GEO_A_POINT_NOTES": "Attachment", "GEO_A_ANY_CONCEPT_TAGS": "Attachment",
    }
    assert field == ".zipCode" and parts == [["Field"], "zipCode"]
    assert renewed and left == []


def test_ambiguous_attachments_name_the_key_namespace():
    got = run("""
        d = k.Definitions()
        geo, core, other = ns("geo"), ns("core"), ns("other")
        d.create_attachment(geo, "notes", d.create_concept(core, "Point"), Type.STRING)
        v = d.const()
        v.inject()
        single = ours()
        v.discard()
        d.create_attachment(geo, "notes", d.create_concept(other, "Point"), Type.STRING)
        v.inject()
        print(json.dumps([single, ours()]))
    """)
    single, both = got
    assert "GEO_A_POINT_NOTES" in single
    assert "GEO_A_CORE_POINT_NOTES" in both and "GEO_A_OTHER_POINT_NOTES" in both
    assert "GEO_A_POINT_NOTES" not in both


SNAKE = [("Point", "POINT"), ("userName", "USER_NAME"), ("HTTPServer", "HTTP_SERVER"),
         ("camelCaseID", "CAMEL_CASE_ID"), ("vec3", "VEC_3"), ("position2D", "POSITION_2D"),
         ("my_Name", "MY_NAME"), ("URLs", "URLS"), ("ABc", "ABC"), ("AbC", "AB_C"), ("v12ab", "V_1_2AB")]


def test_upper_snake_forms():
    got = run("""
        d = k.Definitions()
        n = ns("n")
        for name in %r:
            d.create_concept(n, name)
        d.const().inject()
        print(json.dumps([x for x in ours() if x.startswith("N_T_")]))
    """ % [name for name, _ in SNAKE])
    assert sorted(got) == sorted("N_T_" + form for _, form in SNAKE)


def test_empty_registry_and_late_definitions():
    got = run("""
        d = k.Definitions()
        v = d.const()
        assert v.inject() is None and ours() == []
        assert v.discard() is None
        n = ns("n")
        d.create_concept(n, "a")
        v.inject()
        d.create_concept(n, "b")
        globals()["N_T_B"] = 1          # not made by inject, deleted all the same
        v.discard()
        print(json.dumps(ours()))
    """)
    assert got == []


def test_discard_leaves_no_error_pending():
    # Unbound names are skipped: a later call that checks for a pending
    # error (here the interpreter's own) sees none.
    got = run("""
        d = k.Definitions()
        n = ns("n")
        for i in range(50):
            d.create_concept(n, "c%d" % i)
        v = d.const()
        v.discard()
        v.inject()
        del globals()["N_T_C_7"]
        v.discard()
        print(json.dumps([ours(), sys.exc_info()[0] is None]))
    """)
    assert got == [[], True]

"""The registry the document benchmarks share: one attachment "row" of a
structure Row (name: string, count: int32, weight: double) on a concept Item,
in a namespace of a fresh id. Imported by the benchmarks; run alone it does
nothing."""
import uuid

import kqtavik as k
from kqtavik import Type


def model():
    """Answers the registry (const) and the attachment "row"."""
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Bench")
    item = d.create_concept(m, "Item")
    s = k.TypeStructureDescriptor("Row")
    s.add_field("name", Type.STRING)
    s.add_field("count", Type.INT32)
    s.add_field("weight", Type.DOUBLE)
    att = d.create_attachment(m, "row", item, d.create_structure(m, s))
    return d.const(), att

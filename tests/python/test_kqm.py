"""A KQM model becomes the same registry in every process."""


def test_xarray_defaults_give_one_registry_across_processes(tool):
    first = tool("kqm_tool", "digest").decode().split()
    second = tool("kqm_tool", "digest").decode().split()
    assert len(first) == 1 + 2 + 1  # digest, two structures, one attachment
    assert len(first[0]) == 40
    assert first == second

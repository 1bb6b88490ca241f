"""The Python session shown in the README runs as shown."""
import doctest
import pathlib


def test_readme_session():
    readme = pathlib.Path(__file__).resolve().parents[2] / "README.md"
    text = readme.read_text()
    session = text[text.index("```python\n") + len("```python\n"):]
    session = session[:session.index("```")]
    test = doctest.DocTestParser().get_doctest(session, {}, "README", str(readme), 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.failures == 0

"""Refused parameters: the exception type, a message that names the
parameter, the value and what is accepted, and nothing printed."""

import numpy as np
import pytest

import correlograms as cg

A = np.sin(0.1 * np.arange(3000))
B = np.cos(0.1 * np.arange(3000))
SIGNALS = np.stack([A, B, A + B])

CALLS = {
    "scaled": lambda **k: cg.scaled(A, B, **{"segment": 25, "window": 80, "trial": 1000, **k}),
    "classic": lambda **k: cg.classic(A, B, **{"window": 80, "trial": 1000, **k}),
    "scaled_pairs": lambda **k: cg.scaled_pairs(
        SIGNALS, **{"segment": 25, "window": 80, "trial": 1000, **k}),
    "classic_pairs": lambda **k: cg.classic_pairs(SIGNALS, **{"window": 80, "trial": 1000, **k}),
}
SCALED_CALLS = ["scaled", "scaled_pairs"]
CLASSIC_CALLS = ["classic", "classic_pairs"]
PAIRS_CALLS = ["scaled_pairs", "classic_pairs"]

# (calls, arguments, message): every value the engines refuse is a
# ValueError naming the parameter and the accepted range.
OUT_OF_RANGE = [
    (SCALED_CALLS, dict(segment=0), "segment must be a whole number from 1 to 1000 (the trial length), not 0"),
    (SCALED_CALLS, dict(segment=1001), "segment must be a whole number from 1 to 1000 (the trial length), not 1001"),
    (SCALED_CALLS, dict(segment=-5), "segment must be a whole number from 1 to 1000 (the trial length), not -5"),
    (list(CALLS), dict(window=0), "window must be a whole number from 1 to 1000 (the trial length), not 0"),
    (list(CALLS), dict(window=1001), "window must be a whole number from 1 to 1000 (the trial length), not 1001"),
    (list(CALLS), dict(trial=0), "trial must be a whole number from 1 to 2147483647, not 0"),
    (list(CALLS), dict(trial=2**31), "trial must be a whole number from 1 to 2147483647, not 2147483648"),
    (list(CALLS), dict(trial=10**30), f"trial must be a whole number from 1 to 2147483647, not {10**30}"),
    (list(CALLS), dict(window=2**70), "window must be a whole number from 1 to 1000"),
    (CLASSIC_CALLS, dict(normalize=4), "normalize must be 0 (raw sums), 1 (sum / n(0)), 2 (sum / n(lag) * n(0)) or 3 (sum / n(lag), the mean product per pair), not 4"),
    (CLASSIC_CALLS, dict(normalize=-1), "normalize must be 0 (raw sums)"),
    (CLASSIC_CALLS, dict(nan_policy="raise"), "nan_policy must be 'propagate' or 'omit', not 'raise'"),
    (list(CALLS), dict(threads=-1), "threads must be None or 0 (every core the process may use), or a positive number of threads, not -1"),
    (SCALED_CALLS, dict(fisher=2), "fisher must be True or False, not 2"),
    (PAIRS_CALLS, dict(progress=3), "progress must be True or False, not 3"),
    (PAIRS_CALLS, dict(pairs=[[0, 1, 2]]), "pairs must have shape (P, 2), not (1, 3)"),
    (PAIRS_CALLS, dict(pairs=[0, 1]), "pairs must have shape (P, 2), not (2,)"),
    (PAIRS_CALLS, dict(pairs=[[0, 1], [2, 3]]), "pairs[1] = (2, 3) names a channel outside 0 ... 2: signals has 3 channels"),
    (PAIRS_CALLS, dict(pairs=[[0, 1], [1, 2], [-1, 0]]), "pairs[2] = (-1, 0) names a channel outside 0 ... 2"),
]

WRONG_TYPE = [
    (SCALED_CALLS, dict(segment=25.0), "segment must be a whole number, not float"),
    (list(CALLS), dict(window="80"), "window must be a whole number, not str"),
    (list(CALLS), dict(trial=None), "trial must be a whole number, not NoneType"),
    (list(CALLS), dict(trial=True), "trial must be a whole number, not a bool"),
    (CLASSIC_CALLS, dict(normalize=3.0), "normalize must be a whole number, not float"),
    (CLASSIC_CALLS, dict(nan_policy=None), "nan_policy must be 'propagate' or 'omit', not NoneType"),
    (list(CALLS), dict(threads=2.5), "threads must be a whole number, not float"),
    (SCALED_CALLS, dict(fisher="yes"), "fisher must be True or False, not str"),
    (PAIRS_CALLS, dict(pairs=[[0.0, 1.0]]), "pairs must hold integer channel indices, not float64"),
    (PAIRS_CALLS, dict(pairs=[[True, False]]), "pairs must hold integer channel indices, not bool"),
]


def _cases(table):
    return [pytest.param(call, arguments, message, id=f"{call}-{arguments}")
            for calls, arguments, message in table for call in calls]


@pytest.mark.parametrize("call, arguments, message", _cases(OUT_OF_RANGE))
def test_unusable_values_raise_value_error_naming_them(call, arguments, message, capfd):
    with pytest.raises(ValueError) as raised:
        CALLS[call](**arguments)
    assert str(raised.value).startswith(message)
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("call, arguments, message", _cases(WRONG_TYPE))
def test_wrong_types_raise_type_error_naming_them(call, arguments, message, capfd):
    with pytest.raises(TypeError) as raised:
        CALLS[call](**arguments)
    assert str(raised.value) == message
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("call", list(CALLS))
def test_everything_after_the_signals_is_keyword_only(call):
    function = getattr(cg, call)
    signals = (A, B) if call in ("scaled", "classic") else (SIGNALS,)
    with pytest.raises(TypeError):
        function(*signals, 25, 80, 1000)


@pytest.mark.parametrize("call", list(CALLS))
def test_whole_numbers_of_any_integer_type_and_flags_as_ints_are_accepted(call, capfd):
    plain = CALLS[call]()
    numpy_ints = CALLS[call](window=np.int16(80), trial=np.uint64(1000))
    np.testing.assert_array_equal(numpy_ints.correlogram, plain.correlogram)
    if call in SCALED_CALLS:
        fisher = CALLS[call](fisher=True)
        np.testing.assert_array_equal(CALLS[call](fisher=np.bool_(True)).correlogram,
                                      fisher.correlogram)
        np.testing.assert_array_equal(CALLS[call](fisher=1).correlogram, fisher.correlogram)
        assert not np.array_equal(fisher.correlogram, plain.correlogram, equal_nan=True)
    assert capfd.readouterr() == ("", "")


def test_results_beyond_the_machine_raise_memory_error_before_allocating():
    # 10^6 pairs of 2^31 - 1 lags: petabytes, refused before numpy is asked.
    pairs = np.zeros((10**6, 2), dtype=np.int64)
    with pytest.raises(MemoryError, match=r"^out of memory for window = 1073741823: .*the "
                                          r"results .* GiB"):
        cg.classic_pairs(SIGNALS, window=2**30 - 1, trial=2**31 - 1, pairs=pairs)
    with pytest.raises(MemoryError, match=r"^out of memory for window = 1073741823: .*the "
                                          r"results .* GiB"):
        cg.scaled_pairs(SIGNALS, segment=1, window=2**30 - 1, trial=2**31 - 1, pairs=pairs)

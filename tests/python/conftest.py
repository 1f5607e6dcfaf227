import numpy as np
import pytest


@pytest.fixture
def rng():
    """Random numbers from a fixed seed."""
    return np.random.default_rng(20240607)

/* Anchor of the test programs' shared precompiled header (GoogleTest and
 * the standard headers most tests include); it holds no test. */

echo Lumen Notes 2.0 is installed. Start it with LUMEN.

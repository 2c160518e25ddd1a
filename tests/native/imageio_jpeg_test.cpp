// The jpeg reader and writer, on files made in memory.

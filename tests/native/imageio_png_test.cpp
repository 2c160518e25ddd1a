// The png reader and writer, on files made in memory.

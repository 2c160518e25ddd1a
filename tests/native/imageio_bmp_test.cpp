// The bmp reader and writer, on files made in memory.

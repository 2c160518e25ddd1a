// The tiff reader and writer, on files made in memory.

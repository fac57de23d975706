/* When the sample was taken, as one value: SAMPLE_TIMESTAMP ("Sample taken" in the browsers and
   the export batch history) is SAMPLE_DATE and SAMPLE_TIME together.

   A new sample without one gets it from its date and time. A later write that changes the date or
   the time, or finds the value missing, works it out again, unless the writer gives a value of its
   own (the sample import): that is kept as given. Without a date or a time there is no moment to
   keep, and the value is empty.

   The value is worked out where the sample is written, and travels as a value: a write of the
   synchronisation (IS_SYNCING = 'T': a download here, an upload on the central server) keeps
   exactly what it brings, an empty value too, so that the store and the server hold the same.
   The central server runs this same trigger on its copy of SAMPLE, for the writes it makes itself.

   The structure upgrade creates this trigger in older stores with exactly the statement below
   (terminator "^"), and the central server in its store; keep the two identical and raise the
   version line when the body changes. It runs at position 5, before the change marking, which it
   does not touch, and which clears IS_SYNCING only after it. */

SET TERM ^ ;

CREATE OR ALTER TRIGGER SAMPLE_SET_TAKEN FOR SAMPLE
ACTIVE BEFORE INSERT OR UPDATE POSITION 5
AS
BEGIN
  /* Version 2 */
  IF (NEW.IS_SYNCING = 'T') THEN
    EXIT;
  IF (INSERTING) THEN
  BEGIN
    IF (NEW.SAMPLE_TIMESTAMP IS NULL) THEN
      NEW.SAMPLE_TIMESTAMP = NEW.SAMPLE_DATE + NEW.SAMPLE_TIME;
  END
  ELSE IF (NEW.SAMPLE_TIMESTAMP IS NOT DISTINCT FROM OLD.SAMPLE_TIMESTAMP AND
           (NEW.SAMPLE_TIMESTAMP IS NULL OR NEW.SAMPLE_DATE IS DISTINCT FROM OLD.SAMPLE_DATE OR
            NEW.SAMPLE_TIME IS DISTINCT FROM OLD.SAMPLE_TIME)) THEN
    NEW.SAMPLE_TIMESTAMP = NEW.SAMPLE_DATE + NEW.SAMPLE_TIME;
END^

SET TERM ; ^
COMMIT;
